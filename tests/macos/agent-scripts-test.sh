#!/bin/sh
# The agent folder's StartAgent.sh and RestartAgent.sh against the launchctl stand-in, in a
# table: each row a setup, a script, the status it must give and a text its output must hold,
# then what the stand-in runs afterwards.
#
#   agent-scripts-test.sh STAND_IN AGENT_FILES
set -u
stand_in="$1"
files="$2"
HOME="$(mktemp -d)"
export HOME
folder="$HOME/Agent"
label=com.brellix.DataExtractorAgent
plist=com.brellix.DataExtractorAgentInstaller.plist
mkdir -p "$folder" "$HOME/Library/LaunchAgents" "$HOME/bin" "$HOME/blind"
cp "$files"/*.sh "$folder"
ln -s "$stand_in" "$HOME/bin/launchctl"
# A launchctl whose list does not see the job: StartAgent.sh's load then meets a loaded one.
printf '#!/bin/sh\n[ "$1" = list ] && exit 113\nexec "%s" "$@"\n' "$stand_in" >"$HOME/blind/launchctl"
chmod +x "$HOME/blind/launchctl"
PATH="$HOME/bin:$PATH"
trap '"$stand_in" remove "$label" >/dev/null 2>&1; sleep 1; rm -rf "$HOME"' EXIT
failed=0
passed=0

agent() {
    # agent SECONDS_TO_END [PROGRAM]: the agent's list in both places; its job writes its id to
    # ~/starts and takes that long to end after SIGTERM.
    program="${2:-/bin/sh}"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>'
        echo "<key>Label</key><string>$label</string><key>ProgramArguments</key><array>"
        echo "<string>$program</string><string>-c</string>"
        echo "<string>trap 'sleep $1; exit 0' TERM; echo \$\$ >>$HOME/starts; while :; do sleep 0.1; done</string>"
        echo "</array><key>RunAtLoad</key><true/><key>KeepAlive</key><true/>"
        echo "<key>ThrottleInterval</key><integer>1</integer></dict></plist>"
    } >"$folder/$plist"
    cp "$folder/$plist" "$HOME/Library/LaunchAgents/$plist"
}

unloaded() {
    "$stand_in" remove "$label" >/dev/null 2>&1
    limit=200
    while "$stand_in" list "$label" >/dev/null 2>&1 && [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
    rm -f "$HOME/starts"
}

job_pid() {
    "$stand_in" list "$label" 2>/dev/null | sed -n 's/^[[:space:]]*"PID" = \([0-9]*\);/\1/p'
}

running() {
    # running: a job runs now, and its process is the last that started.
    limit=50
    while [ -z "$(job_pid)" ] && [ "$limit" -gt 0 ]; do
        sleep 0.1
        limit=$((limit - 1))
    done
    [ -n "$(job_pid)" ] && [ "$(job_pid)" = "$(tail -n 1 "$HOME/starts" 2>/dev/null)" ]
}

check() {
    # check WHAT STATUS TEXT AFTERWARDS COMMAND...: AFTERWARDS a command that must hold then.
    what="$1" want="$2" text="$3" afterwards="$4"
    shift 4
    output="$("$@" 2>&1)"
    got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: status $got (want $want), output: $output" >&2
        failed=$((failed + 1))
    elif ! printf '%s\n' "$output" | grep -q -- "$text"; then
        echo "FAIL: $what: no \"$text\" in: $output" >&2
        failed=$((failed + 1))
    elif ! eval "$afterwards"; then
        echo "FAIL: $what: afterwards not $afterwards (output: $output)" >&2
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
}

agent 0
check "start loads the job" 0 "started under launchd ($label)" running "$folder/StartAgent.sh"
first=$(job_pid)
check "start of a loaded job leaves it" 0 "started under launchd" \
    'running && [ "$(job_pid)" = "$first" ] && [ "$(wc -l <"$HOME/starts")" -eq 1 ]' \
    "$folder/StartAgent.sh"
check "load of a loaded job: launchctl's words, exit 1" 1 "Load failed: 5: Input/output error" \
    '[ "$(job_pid)" = "$first" ]' env PATH="$HOME/blind:$PATH" "$folder/StartAgent.sh"

unloaded
printf 'not a property list' >"$folder/$plist"
cp "$folder/$plist" "$HOME/Library/LaunchAgents/$plist"
check "a list launchd cannot use" 1 "Load failed: 5: Input/output error" \
    '! "$stand_in" list "$label" >/dev/null 2>&1' "$folder/StartAgent.sh"

agent 0 /nonexistent/sh
check "a missing program" 1 "did not start under launchd ($label): launchctl load said: Load failed" \
    '! "$stand_in" list "$label" >/dev/null 2>&1' "$folder/StartAgent.sh"

# The job takes 3 s to end after the stop: the restart waits for that, and a new job runs.
agent 3
"$folder/StartAgent.sh" >/dev/null
running || echo "the job did not start" >&2
before=$(job_pid)
check "restart while the stopped job still ends" 0 "started under launchd ($label)" \
    'running && [ "$(job_pid)" != "$before" ] && ! kill -0 "$before" 2>/dev/null' \
    "$folder/RestartAgent.sh"

# One that outlasts the wait: the restart says so and starts nothing.
unloaded
agent 8
"$folder/StartAgent.sh" >/dev/null
running || echo "the job did not start" >&2
check "restart when the stopped job outlasts the wait" 1 "has not ended 2 s after it was stopped" \
    '[ "$(wc -l <"$HOME/starts")" -eq 1 ]' env AGENT_STOP_WAIT_SECONDS=2 "$folder/RestartAgent.sh"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
