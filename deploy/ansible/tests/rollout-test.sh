#!/bin/bash
# rollout-test.sh BUNDLE [SCRATCH [HOSTS]]
#
# The role over ssh against HOSTS (default 10) test hosts on this machine, in batches (serial):
# each host is a network namespace of this test's own, joined to this one by a veth pair on a
# private subnet (no traffic leaves the machine), with its own sshd, its own user agentN and that
# user's own systemd manager. On one host another program holds the agent's port: that host
# fails and keeps what it had, the others complete; the recap and a summary built from the hosts'
# result files say which. Prints the run time. Exits 77 where namespaces, sshd or users cannot be
# had. Removes the namespaces, users and processes afterwards.
set -u
bundle=$(cd "$1" && pwd)
scratch=${2:-}
hosts=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
manager_tool="$here/../../../tests/support/with-user-manager"
run=$(($$ % 10000))
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "rollout: $*; skipped"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "needs root"
[ -x /usr/sbin/sshd ] || skip "no sshd (openssh-server)"
command -v ip >/dev/null || skip "no ip (iproute2)"
command -v ansible-playbook >/dev/null || skip "no ansible-playbook"

# Into a host's network namespace only: "ip netns exec" would also remount /sys, and the cgroups
# the user manager needs with it.
in_host() { local ns=$1; shift; nsenter --net="/run/netns/$ns" "$@"; }
namespaces=()
users=()
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    sleep 1
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    for ns in "${namespaces[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        ip netns del "$ns" 2>/dev/null
    done
    for user in "${users[@]}"; do
        pkill -KILL -u "$user" 2>/dev/null
        userdel -r "$user" >/dev/null 2>&1
    done
    rm -f "/etc/sudoers.d/brx-$run"
    [ -z "${own_scratch:-}" ] || rm -rf "$own_scratch"
}
trap cleanup EXIT

if [ -z "$scratch" ]; then
    own_scratch=$(mktemp -d /tmp/rollout-test.XXXXXX)
    scratch=$own_scratch
fi
mkdir -p "$scratch/ssh" "$scratch/files" "$scratch/ansible" "$scratch/opt"
chmod 755 "$scratch"
# One copy of the installer for all hosts (they share this machine's files), readable by their users.
# Where each user's manager tells its runtime folder.
mkdir -m 1777 "$scratch/runtimes"
# Ansible's temporary files on the "hosts", which share this machine's /tmp: one folder for all
# their users, each making its own files in it.
mkdir -m 1777 "$scratch/remote-tmp"
cp -a "$bundle" "$scratch/opt/AgentInstaller.app" && chmod -R a+rX "$scratch/opt"
ssh-keygen -q -t ed25519 -N '' -f "$scratch/ssh/id" || skip "no ssh-keygen"
mkdir -p /run/sshd # sshd's privilege separation folder
ssh-keygen -q -t ed25519 -N '' -f "$scratch/ssh/host_key"
for file in kestrune.jar oracle.jar; do echo binary >"$scratch/files/$file"; done
chmod -R a+rX "$scratch/files"
# As the README's example inventory has it: connect as a deploy user, who becomes root and the
# agents' users with sudo; where sudo is missing, as root with su.
deploy=root
# Becoming an unprivileged user from another one needs acl for the files Ansible hands over.
if [ -x /usr/bin/sudo ] && [ -d /etc/sudoers.d ] && command -v setfacl >/dev/null && useradd --create-home --shell /bin/sh "brx$run-deploy" >/dev/null 2>&1; then
    deploy="brx$run-deploy"
    usermod -p "*" "$deploy" # no password, but not locked: sshd lets locked accounts in with no key
    users+=("$deploy")
    echo "$deploy ALL=(ALL:ALL) NOPASSWD: ALL" >"/etc/sudoers.d/brx-$run"
    chmod 440 "/etc/sudoers.d/brx-$run"
fi
inventory="$scratch/inventory.ini"
echo "[agents]" >"$inventory"

for i in $(seq 0 $((hosts - 1))); do
    ns="brx$run-$i"
    user="brx$run-$i"
    ip netns add "$ns" || skip "cannot make network namespaces"
    namespaces+=("$ns")
    ip link add "v$run$i" type veth peer name "p$run$i" || skip "cannot make veth pairs"
    ip link set "p$run$i" netns "$ns"
    ip addr add "10.$((200 + run % 50)).$i.1/30" dev "v$run$i"
    ip link set "v$run$i" up
    address="10.$((200 + run % 50)).$i.2"
    ip netns exec "$ns" ip addr add "$address/30" dev "p$run$i"
    ip netns exec "$ns" ip link set "p$run$i" up
    ip netns exec "$ns" ip link set lo up

    useradd --create-home --shell /bin/sh "$user" >/dev/null 2>&1 || skip "cannot make users"
    users+=("$user")

    # The host's sshd: root logs in with the test's key only.
    cat >"$scratch/ssh/sshd-$i.conf" <<CONFIG
ListenAddress $address
Port 22
HostKey $scratch/ssh/host_key
PidFile $scratch/ssh/sshd-$i.pid
AuthorizedKeysFile $scratch/ssh/id.pub
PermitRootLogin prohibit-password
AllowUsers root brx$run-deploy
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
CONFIG
    in_host "$ns" /usr/sbin/sshd -D -e -f "$scratch/ssh/sshd-$i.conf" 2>"$scratch/ssh/sshd-$i.log" &
    pids+=($!)

    # The user's manager, in the host's namespace; its runtime folder is passed to the role.
    in_host "$ns" "$manager_tool" --user "$user" \
        sh -c 'echo "$XDG_RUNTIME_DIR" >"$0"; exec sleep 100000' "$scratch/runtimes/$i" \
        >"$scratch/manager-$i.log" 2>&1 &
    pids+=($!)
    echo "host$i ansible_host=$address brellix_agent_user=$user" >>"$inventory"
done
cat >>"$inventory" <<VARS
[agents:vars]
ansible_user=$deploy
ansible_ssh_private_key_file=$scratch/ssh/id
ansible_ssh_common_args='-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null'
ansible_python_interpreter=/usr/bin/python3
VARS

for i in $(seq 0 $((hosts - 1))); do
    for _ in $(seq 100); do [ -s "$scratch/runtimes/$i" ] && break; sleep 0.1; done
    [ -s "$scratch/runtimes/$i" ] || { cat "$scratch/manager-$i.log"; skip "no user manager for host $i"; }
    sed -i "s|^\(host$i .*\)$|\1 brellix_agent_runtime_dir=$(cat "$scratch/runtimes/$i")|" "$inventory"
done

# Host 3's port is held by another program, in its own namespace.
held=3
in_host "brx$run-$held" python3 -c 'import socket,time; s=socket.socket(); s.bind(("127.0.0.1", 8299)); s.listen(); time.sleep(100000)' &
pids+=($!)

cat >"$scratch/rollout.yml" <<'PLAY'
---
- name: Brellix Data Extractor Agent
  hosts: agents
  gather_facts: true
  gather_subset: [min]
  serial: 4
  roles:
    - role: brellix_agent
PLAY
cat >"$scratch/vars.json" <<VARS
{
  "brellix_agent_accept_license": true,
  "brellix_agent_source": "none",
  "brellix_agent_installer": "$scratch/opt/AgentInstaller.app/Contents/MacOS/AgentInstaller",
  "brellix_agent_port": 8299,
  "brellix_agent_vendor": "Oracle",
  "brellix_agent_kestrune_driver": "$scratch/files/kestrune.jar",
  "brellix_agent_driver_1": "$scratch/files/oracle.jar",
  "brellix_agent_ssl": false
}
VARS

export ANSIBLE_ROLES_PATH="$here/../roles" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_LOCAL_TEMP="$scratch/ansible/local" ANSIBLE_REMOTE_TEMP="$scratch/remote-tmp"
export ANSIBLE_DEPRECATION_WARNINGS=0 ANSIBLE_PIPELINING=1 ANSIBLE_FORKS=4 ANSIBLE_HOST_KEY_CHECKING=0
started=$(date +%s.%N)
timeout 900 ansible-playbook -i "$inventory" "$scratch/rollout.yml" -e "@$scratch/vars.json" \
    >"$scratch/rollout.out" 2>&1
status=$?
ended=$(date +%s.%N)
seconds=$(python3 -c "print(f'{$ended - $started:.1f}')")
[ $status -ne 0 ] || fail "ansible-playbook succeeded though host $held's port is held"

# The recap: host 3 failed, every other host ok with a change.
for i in $(seq 0 $((hosts - 1))); do
    line=$(grep "^host$i " "$scratch/rollout.out" | tail -n 1)
    if [ "$i" -eq $held ]; then
        echo "$line" | grep -q "failed=1" || fail "recap: host$i did not fail: $line"
    else
        echo "$line" | grep -q "failed=0" && echo "$line" | grep -q "unreachable=0" ||
            { fail "recap: host$i: $line"; grep -A3 "host$i" "$scratch/rollout.out" | head -20; }
    fi
done

# The summary from the hosts' result files.
summary="$scratch/summary.txt"
for i in $(seq 0 $((hosts - 1))); do
    user="brx$run-$i"
    result="$(getent passwd "$user" | cut -d: -f6)/.config/brellix-agent/install.json"
    python3 - "$result" "host$i" >>"$summary" <<'PY'
import json, sys
try:
    r = json.load(open(sys.argv[1]))
    steps = sum(s["durationMs"] for s in r["steps"])
    print(f'{sys.argv[2]}: {r["outcome"]} (exit status {r["exitStatus"]}, {steps} ms in steps)'
          + (f': {r["reason"]}' if r["reason"] else ""))
except OSError:
    print(f"{sys.argv[2]}: no result file")
PY
done
cat "$summary"
grep -q "^host$held: refused\|^host$held: failed" "$summary" || fail "summary: host$held did not fail"
[ "$(grep -c ': completed' "$summary")" -eq $((hosts - 1)) ] || fail "summary: not every other host completed"
grep -q "8299" <(grep "^fatal: \[host$held\]" -A2 "$scratch/rollout.out") ||
    fail "host$held's failure does not name the port"

# The agents answer in their own namespaces, and host 3 has none.
for i in $(seq 0 $((hosts - 1))); do
    [ "$i" -eq $held ] && continue
    in_host "brx$run-$i" bash -c '(exec 3<>/dev/tcp/127.0.0.1/8299) 2>/dev/null' ||
        fail "host$i: the agent does not answer"
done
[ -e "$(getent passwd "brx$run-$held" | cut -d: -f6)/Brellix Data Extractor Agent/extractor-agent.jar" ] &&
    fail "host$held: the failed installation left the agent's files"

echo "rollout: $hosts hosts as $deploy, serial 4, forks 4: ${seconds} s"
echo "$seconds" >"$scratch/seconds"
[ $failures -eq 0 ] && echo "rollout: passed"
exit $((failures > 0))
