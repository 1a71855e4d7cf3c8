#!/bin/bash
# two-users.sh BUNDLE SCRATCH
#
# Makes two local users, starts a systemd user manager of each (run it under with-user-manager,
# which gives the cgroups and the "booted with systemd" namespace), and runs the role for both
# with become: two agents side by side, each in its own home under its own manager, then both
# uninstalled. Exits 77 when users cannot be made here. Removes the users afterwards.
set -u
bundle=$(cd "$1" && pwd)
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
unit=com.brellix.DataExtractorAgent.service
# Names of this run's own, so that runs side by side (two checkouts' suites) keep apart.
run=$(printf '%05d' $(($$ % 100000)))
users=("brellix-a-$run" "brellix-b-$run")
failures=0
made=()
managers=()
cgroups=()

. "$here/../../../tests/support/live.sh"
as_user() { local user=$1; shift; runuser -u "$user" -- env XDG_RUNTIME_DIR="/tmp/$user-runtime" "$@"; }

cleanup() {
    for user in "${made[@]}"; do as_user "$user" systemctl --user exit >/dev/null 2>&1; done
    sleep 0.5
    for pid in "${managers[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    for cg in "${cgroups[@]}"; do
        while read -r pid; do kill -KILL "$pid" 2>/dev/null; done < <(cat "$cg"/cgroup.procs "$cg"/*/cgroup.procs "$cg"/*/*/cgroup.procs 2>/dev/null)
    done
    sleep 0.2
    for cg in "${cgroups[@]}"; do find "$cg" -depth -type d -exec rmdir {} \; 2>/dev/null; done
    for user in "${made[@]}"; do
        pkill -KILL -u "$user" 2>/dev/null
        userdel -r "$user" >/dev/null 2>&1
        rm -rf "/tmp/$user-runtime"
    done
}
trap cleanup EXIT

# A manager of the user's own, in a cgroup delegated to the user, as logind would start it.
start_manager() {
    local user=$1 runtime="/tmp/$1-runtime" hierarchy relative cg mine=()
    mkdir -p "$runtime" && chown "$user:" "$runtime" && chmod 700 "$runtime"
    for hierarchy in systemd unified; do
        relative=$(awk -F: -v h="$hierarchy" '($2 == "name=systemd" && h == "systemd") || ($1 == "0" && h == "unified") { print $3 }' /proc/self/cgroup)
        cg="/sys/fs/cgroup/$hierarchy$relative/$user"
        [ -d "/sys/fs/cgroup/$hierarchy" ] || continue
        mkdir -p "$cg" && chown -R "$user:" "$cg" && mine+=("$cg") && cgroups+=("$cg")
    done
    (
        for cg in "${mine[@]}"; do echo "$BASHPID" >"$cg/cgroup.procs"; done
        exec runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" \
            PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" /lib/systemd/systemd --user
    ) >"$scratch/$user-manager.log" 2>&1 &
    managers+=($!)
    local state
    for _ in $(seq 100); do
        state=$(as_user "$user" systemctl --user is-system-running 2>/dev/null)
        case "$state" in running | degraded) return 0 ;; esac
        sleep 0.1
    done
    tail -5 "$scratch/$user-manager.log"
    return 1
}

for user in "${users[@]}"; do
    if ! id "$user" >/dev/null 2>&1; then
        useradd --create-home --shell /bin/sh "$user" >/dev/null 2>&1 || { echo "two-users: cannot make users here"; exit 77; }
        made+=("$user")
    fi
    start_manager "$user" || { echo "two-users: no user manager for $user"; exit 77; }
done

# The users read the bundle and the files the settings name.
chmod 755 "$scratch"
mkdir -p "$scratch/files"
for file in kestrune.jar oracle.jar trust.jks key.jks; do echo binary >"$scratch/files/$file"; done
chmod -R a+rX "$scratch/files"

export ANSIBLE_ROLES_PATH="$here/../roles" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_LOCAL_TEMP="$scratch/ansible/local" ANSIBLE_REMOTE_TEMP=/tmp/.ansible-remote
export ANSIBLE_DEPRECATION_WARNINGS=0 ANSIBLE_BECOME_METHOD=su
port_a=$(free_port)
port_b=$(free_port)
playbook() {
    cat >"$scratch/$1.vars.json" <<VARS
{
  "brellix_agent_state": "$2",
  "brellix_agent_accept_license": true,
  "brellix_agent_source": "bundle",
  "brellix_agent_bundle_src": "$bundle",
  "brellix_agent_bundle_dest": "$scratch/opt/AgentInstaller.app",
  "brellix_agent_vendor": "Oracle",
  "brellix_agent_kestrune_driver": "$scratch/files/kestrune.jar",
  "brellix_agent_driver_1": "$scratch/files/oracle.jar",
  "brellix_agent_ssl": true,
  "brellix_agent_truststore": "$scratch/files/trust.jks",
  "brellix_agent_keystore": "$scratch/files/key.jks",
  "brellix_agent_certificate_name": "agent-cert",
  "brellix_agent_truststore_password": "trust-pw-1",
  "brellix_agent_keystore_password": "key-pw-1",
  "agents": [
    {"user": "${users[0]}", "home": "/home/${users[0]}", "port": $port_a, "runtime": "/tmp/${users[0]}-runtime"},
    {"user": "${users[1]}", "home": "/home/${users[1]}", "port": $port_b, "runtime": "/tmp/${users[1]}-runtime"}
  ]
}
VARS
    timeout 300 ansible-playbook -i "$here/inventory.ini" "$here/two-users.yml" \
        -e "@$scratch/$1.vars.json" >"$scratch/$1.out" 2>&1 ||
        { tail -c 4000 "$scratch/$1.out"; fail "$1: ansible-playbook failed"; }
    grep -q -e trust-pw-1 -e key-pw-1 "$scratch/$1.out" && fail "$1: a password in the output"
}

playbook install present
for i in 0 1; do
    user=${users[$i]}
    port=$([ $i -eq 0 ] && echo "$port_a" || echo "$port_b")
    wait_for_answer "$port" || fail "$user: the agent does not answer on $port"
    [ -f "/home/$user/.config/systemd/user/$unit" ] || fail "$user: no unit in the user's home"
    pid=$(as_user "$user" systemctl --user show --property=MainPID --value "$unit")
    [ "$(ps -o user= -p "${pid:-0}" 2>/dev/null)" = "$user" ] || fail "$user: the agent does not run as the user"
done

playbook uninstall absent
for i in 0 1; do
    user=${users[$i]}
    port=$([ $i -eq 0 ] && echo "$port_a" || echo "$port_b")
    [ -e "/home/$user/.config/systemd/user/$unit" ] && fail "$user: the unit is still there"
    for _ in $(seq 50); do answers "$port" || break; sleep 0.2; done
    answers "$port" && fail "$user: the agent still answers"
done

[ $failures -eq 0 ] && echo "two users: passed"
exit $((failures > 0))
