#!/bin/bash
# lifecycle.sh INSTALLER SCRATCH
#
# Installs, checks, reinstalls with nothing to change, moves to another port and uninstalls the
# agent with the given installer command, beside a live user manager (run it under
# with-user-manager, with HOME set to a scratch folder). Every wait is bounded.
set -u
installer=$1
scratch=$2
unit=com.brellix.DataExtractorAgent.service
folder="$HOME/Brellix Agent"
failures=0

. "$(dirname "$0")/../support/live.sh"
json() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }

mkdir -p "$scratch/drivers"
: >"$scratch/drivers/kestrune.jar"
: >"$scratch/drivers/oracle.jar"
write_settings() {
    cat >"$scratch/agent.conf" <<SETTINGS
installation.folder=$folder
port=$1
vendor=Oracle
kestrune.driver=$scratch/drivers/kestrune.jar
driver.1=$scratch/drivers/oracle.jar
ssl=off
agent.name=Lifecycle agent
SETTINGS
}
install() {
    timeout 120 "$installer" --unattended --accept-license --settings "$scratch/agent.conf" "$@"
}
check() { timeout 60 "$installer" --unattended --check --settings "$scratch/agent.conf" "$@"; }

port=$(free_port)
write_settings "$port"
install --result-json "$scratch/install.json" >"$scratch/install.out" 2>&1
status=$?
[ $status -eq 0 ] || { cat "$scratch/install.out"; fail "installation: exit status $status"; }
[ "$(json "$scratch/install.json" outcome)" = completed ] || fail "installation: outcome in the result"
# Lingering: where no logind runs (a container), a line says so and the result has null.
if loginctl show-user "$(id -un)" 2>&1 | grep -q "Failed to connect to bus"; then
    grep -q "^No logind answers here (.*), so lingering cannot be told" "$scratch/install.out" ||
        { cat "$scratch/install.out"; fail "installation: no word of lingering without logind"; }
    [ "$(json "$scratch/install.json" lingering)" = None ] || fail "installation: lingering is not null without logind"
fi
wait_for_answer "$port" || fail "installation: the agent does not answer on $port"

check --result-json "$scratch/check.json" >"$scratch/check.out"
status=$?
[ $status -eq 0 ] || { cat "$scratch/check.out"; fail "check after installation: exit status $status"; }
pid=$(pid_of_agent)
[ "${pid:-0}" -gt 0 ] || fail "the manager runs no agent"
[ "$(json "$scratch/check.json" agentPid)" = "$pid" ] || fail "check: agentPid is not $pid"

# --status: the manager's view, as an init script's status answers.
status_of() { timeout 60 "$installer" --status --installation-folder "$folder" --result-json "$scratch/status.json" "$@"; }
status_of >"$scratch/status.out" 2>&1
status=$?
[ $status -eq 0 ] || { cat "$scratch/status.out"; fail "status of the running agent: exit status $status"; }
grep -q "^Running: yes, main process $pid, since 20[0-9-]*T[0-9:]*Z$" "$scratch/status.out" ||
    { cat "$scratch/status.out"; fail "status: no main process $pid with its start"; }
grep -q "^Service manager: \(running\|degraded\)$" "$scratch/status.out" || fail "status: the manager's state"
grep -q "^Output: journalctl --user -u $unit$" "$scratch/status.out" || fail "status: where the output goes"
[ "$(json "$scratch/status.json" outcome)" = running ] || fail "status: outcome in the result"
[ "$(json "$scratch/status.json" enabled)" = True ] || fail "status: the unit is not enabled"
systemctl --user stop "$unit"
status_of >"$scratch/status.out" 2>&1
status=$?
[ $status -eq 3 ] || { cat "$scratch/status.out"; fail "status of a stopped agent: exit status $status"; }
[ "$(json "$scratch/status.json" outcome)" = not-running ] || fail "status of a stopped agent: outcome"
systemctl --user start "$unit"
wait_for_answer "$port" || fail "the agent does not answer after its start"
pid=$(pid_of_agent)

output=$(install 2>&1)
[ $? -eq 0 ] && [ "$output" = "Nothing to change" ] || fail "second installation: \"$output\""
[ "$(pid_of_agent)" = "$pid" ] || fail "second installation restarted the agent"

new_port=$(free_port)
write_settings "$new_port"
check >"$scratch/check.out"
status=$?
[ $status -eq 10 ] || fail "check of another port: exit status $status"
grep -q "^Would change: settings: port is \"$port\", would be \"$new_port\"$" "$scratch/check.out" ||
    { cat "$scratch/check.out"; fail "check of another port: the port line"; }
install >"$scratch/install.out" 2>&1 || { cat "$scratch/install.out"; fail "installation on another port"; }
wait_for_answer "$new_port" || fail "the agent does not answer on the new port $new_port"
answers "$port" && fail "the agent still answers on the old port $port"

timeout 60 "$installer" --uninstall --installation-folder "$folder" --result-json "$scratch/uninstall.json" \
    >"$scratch/uninstall.out" 2>&1 || { cat "$scratch/uninstall.out"; fail "uninstall"; }
[ -e "$HOME/.config/systemd/user/$unit" ] && fail "the unit is still there after the uninstall"
systemctl --user is-active --quiet "$unit" && fail "the unit still runs after the uninstall"
for _ in $(seq 50); do answers "$new_port" || break; sleep 0.2; done
answers "$new_port" && fail "the agent still answers after the uninstall"
[ -e "$folder/extractor-agent.jar" ] && fail "the agent's jar is still there"
[ -e "$folder/imported-values.store" ] && fail "the agent's store, which holds the passwords, is still there"
ls "$folder"/Installation\ log\ *.log >/dev/null 2>&1 || fail "the saved logs were not kept"
timeout 60 "$installer" --uninstall --installation-folder "$folder" >/dev/null 2>&1
status=$?
[ $status -eq 2 ] || fail "a second uninstall: exit status $status"

# Every result file of the run holds to the schema.
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/../support/validate-result" "$here/../../resources/result.schema.json" "$scratch"/*.json ||
    fail "a result file breaks the schema"

[ $failures -eq 0 ] && echo "lifecycle: passed"
exit $((failures > 0))
