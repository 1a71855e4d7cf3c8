#!/bin/bash
# role-test.sh BUNDLE SCRATCH
#
# Runs the role's playbook against this machine (connection local) beside a live user manager
# (run it under with-user-manager with HOME set to a scratch folder): a first run installs, a
# second changes nothing and restarts nothing, another port reinstalls, state absent uninstalls;
# --tags install runs only the install tasks, --tags uninstall only the uninstall ones.
set -u
bundle=$(cd "$1" && pwd)
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
unit=com.brellix.DataExtractorAgent.service
folder="$HOME/Brellix Agent"
trust_password='Tr-$(whoami) pw'
key_password='Key;pw|`x`'
failures=0

. "$here/../../../tests/support/live.sh"

mkdir -p "$scratch/files" "$scratch/ansible"
for file in kestrune.jar oracle.jar trust.jks key.jks; do echo binary >"$scratch/files/$file"; done
export ANSIBLE_ROLES_PATH="$here/../roles"
export ANSIBLE_STDOUT_CALLBACK=ansible.builtin.default ANSIBLE_DEPRECATION_WARNINGS=0
export ANSIBLE_LOCAL_TEMP="$scratch/ansible/local" ANSIBLE_REMOTE_TEMP="$scratch/ansible/remote"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0

# playbook NAME STATE PORT [AGENT_NAME]: runs the playbook; its summary in $scratch/NAME.summary.
playbook() {
    cat >"$scratch/$1.vars.json" <<VARS
{
  "brellix_agent_state": "$2",
  "brellix_agent_accept_license": true,
  "brellix_agent_source": "bundle",
  "brellix_agent_bundle_src": "$bundle",
  "brellix_agent_bundle_dest": "$scratch/opt/AgentInstaller.app",
  "brellix_agent_environment": {"XDG_RUNTIME_DIR": "${XDG_RUNTIME_DIR:-}"},
  "brellix_agent_home": "$HOME",
  "brellix_agent_purge": ${PURGE:-false},
  "brellix_agent_installation_folder": "$folder",
  "brellix_agent_port": $3,
  "brellix_agent_vendor": "Oracle",
  "brellix_agent_kestrune_driver": "$scratch/files/kestrune.jar",
  "brellix_agent_driver_1": "$scratch/files/oracle.jar",
  "brellix_agent_ssl": true,
  "brellix_agent_truststore": "$scratch/files/trust.jks",
  "brellix_agent_keystore": "$scratch/files/key.jks",
  "brellix_agent_certificate_name": "agent-cert",
  "brellix_agent_name": "${4:-Fleet agent}",
  "brellix_agent_truststore_password": "$(printf '%s' "$trust_password" | sed 's/[\\"]/\\&/g')",
  "brellix_agent_keystore_password": "$(printf '%s' "$key_password" | sed 's/[\\"]/\\&/g')"
}
VARS
    timeout 240 ansible-playbook -i "$here/inventory.ini" "$here/test.yml" \
        -e "@$scratch/$1.vars.json" ${CHECK_MODE:+--check --diff} ${TAGS:+--tags "$TAGS"} \
        >"$scratch/$1.out" 2>"$scratch/$1.err"
    local status=$?
    python3 "$here/summary.py" "$scratch/$1.out" >"$scratch/$1.summary" 2>&1 ||
        echo "unreadable" >"$scratch/$1.summary"
    if [ $status -ne 0 ]; then
        fail "$1: ansible-playbook exit status $status"
        tail -c 3000 "$scratch/$1.out"; cat "$scratch/$1.err"
    fi
    for secret in "$trust_password" "$key_password"; do
        grep -qF -- "$secret" "$scratch/$1.out" "$scratch/$1.err" && fail "$1: a password in the output"
    done
}
task() { grep -F "task $2: " "$scratch/$1.summary" | head -n 1 | sed 's/.*: //'; }
changed() { sed -n 's/^changed //p' "$scratch/$1.summary"; }

port=$(free_port)
playbook first present "$port"
[ "$(task first 'Install the agent')" = changed ] || fail "first run: the installation did not run"
wait_for_answer "$port" || fail "first run: the agent does not answer on $port"
pid=$(pid_of_agent)
[ "${pid:-0}" -gt 0 ] || fail "first run: the manager runs no agent"

playbook second present "$port"
[ "$(changed second)" = 0 ] || { cat "$scratch/second.summary"; fail "second run: changed"; }
[ "$(task second 'Install the agent')" = skipped ] || fail "second run: the installation ran"
[ "$(pid_of_agent)" = "$pid" ] || fail "second run: the agent was restarted"

# A new name: the check finds it in the agent's store, the installation hands it over.
playbook renamed present "$port" "Renamed agent"
[ "$(task renamed 'Install the agent')" = changed ] || fail "new name: the installation did not run"
wait_for_answer "$port" || fail "new name: the agent does not answer on $port"
{ exec 3<>"/dev/tcp/127.0.0.1/$port" && grep -q "name=Renamed agent " <&3; } 2>/dev/null ||
    fail "new name: the agent does not answer with it"

# --check --diff with another port: the check runs and tells it, nothing is installed or written.
new_port=$(free_port)
settings_before=$(sha256sum "$HOME/.config/brellix-agent/agent.conf")
CHECK_MODE=1 playbook dry present "$new_port"
[ "$(task dry 'Check the installed agent')" = changed ] || { cat "$scratch/dry.summary"; fail "check mode: the check does not report the change"; }
grep -q "Would change: settings: port is .*$port.*, would be .*$new_port" "$scratch/dry.out" ||
    { tail -c 3000 "$scratch/dry.out"; fail "check mode: no \"Would change\" line for the port"; }
[ "$(task dry 'Install the agent')" = skipped ] || fail "check mode: the installation ran"
[ "$(sha256sum "$HOME/.config/brellix-agent/agent.conf")" = "$settings_before" ] || fail "check mode: the settings file was written"
answers "$port" || fail "check mode: the agent stopped answering on $port"
answers "$new_port" && fail "check mode: the agent answers on the new port"

playbook third present "$new_port"
[ "$(task third 'Install the agent')" = changed ] || fail "another port: the installation did not run"
wait_for_answer "$new_port" || fail "another port: the agent does not answer on $new_port"
answers "$port" && fail "another port: the agent still answers on $port"

# Each tag runs its own tasks and the lookups, nothing of the other's: a present agent is not
# uninstalled nor reinstalled on --tags uninstall, nor an absent one removed on --tags install.
for tagged in "uninstall present $port" "install absent $new_port"; do
    read -r tag state tagged_port <<<"$tagged"
    run="tag-$tag-$state"
    TAGS=$tag playbook "$run" "$state" "$tagged_port"
    [ "$(task "$run" "Look up the agent's user")" = ok ] || fail "--tags $tag, state $state: the lookups did not run"
    for other in 'Check the installed agent' 'Install the agent' "Look for the agent's installation" \
        'Uninstall the agent'; do
        [ -z "$(task "$run" "$other")" ] || fail "--tags $tag, state $state: \"$other\" ran"
    done
    [ "$(changed "$run")" = 0 ] || { cat "$scratch/$run.summary"; fail "--tags $tag, state $state: changed"; }
    answers "$new_port" || fail "--tags $tag, state $state: the agent stopped answering on $new_port"
done

CHECK_MODE=1 playbook dryabsent absent "$new_port"
[ "$(task dryabsent 'Tell what the uninstall would remove')" = changed ] || fail "check mode, state absent: no change reported"
grep -q "Would uninstall the agent in" "$scratch/dryabsent.out" || fail "check mode, state absent: not said what would go"
[ "$(task dryabsent 'Uninstall the agent')" = skipped ] || fail "check mode, state absent: the uninstall ran"
wait_for_answer "$new_port" || fail "check mode, state absent: the agent stopped"

playbook fourth absent "$new_port"
[ "$(task fourth 'Uninstall the agent')" = changed ] || fail "state absent: no uninstall"
[ -e "$HOME/.config/systemd/user/$unit" ] && fail "state absent: the unit is still there"
systemctl --user is-active --quiet "$unit" && fail "state absent: the unit still runs"
for _ in $(seq 50); do answers "$new_port" || break; sleep 0.2; done
answers "$new_port" && fail "state absent: the agent still answers"

ls "$folder"/Installation\ log\ *.log >/dev/null 2>&1 || fail "state absent: the saved logs were not kept"
for file in agent.conf check.json install.json uninstall.json; do
    [ -e "$HOME/.config/brellix-agent/$file" ] && fail "state absent: the role left $file"
done

# With its own tag alone, each state does its work.
TAGS=install playbook taginstall present "$port"
[ "$(task taginstall 'Install the agent')" = changed ] || fail "--tags install: the installation did not run"
wait_for_answer "$port" || fail "--tags install: the agent does not answer on $port"
TAGS=uninstall playbook taguninstall absent "$port"
[ "$(task taguninstall 'Uninstall the agent')" = changed ] || fail "--tags uninstall: no uninstall"
for _ in $(seq 50); do answers "$port" || break; sleep 0.2; done
answers "$port" && fail "--tags uninstall: the agent still answers"

playbook fifth absent "$new_port"
[ "$(changed fifth)" = 0 ] || fail "state absent again: changed"

# purge after an earlier absent still takes the kept logs and archive.
PURGE=true playbook purged absent "$new_port"
ls "$folder"/Installation\ log\ *.log >/dev/null 2>&1 && fail "purge after absent: the saved logs are still there"
[ -e "$folder/Archive" ] && fail "purge after absent: Archive/ is still there"

[ $failures -eq 0 ] && echo "role: passed"
exit $((failures > 0))
