#!/bin/sh
# The launchctl stand-in against what launchctl(1) and launchd.plist(5) say, verb by verb, in a
# table: each row a command, the status it must give and a text its output must hold.
#
#   launchctl-test.sh STAND_IN
set -u
launchctl="$1"
HOME="$(mktemp -d)"
export HOME
trap 'for f in "$HOME"/.launchctl-stand-in/*.json; do [ -f "$f" ] && "$launchctl" remove "$(basename "$f" .json)"; done; sleep 1; rm -rf "$HOME"' EXIT
uid="$(id -u)"
failed=0
passed=0

job() {
    # job NAME KEEPALIVE THROTTLE PROGRAM... : writes NAME.plist, a job labelled test.NAME.
    name="$1" keep="$2" throttle="$3"
    shift 3
    {
        echo '<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>'
        echo "<key>Label</key><string>test.$name</string><key>ProgramArguments</key><array>"
        for argument; do
            printf '<string>%s</string>\n' "$(printf '%s' "$argument" | sed 's/&/\&amp;/g; s/</\&lt;/g')"
        done
        echo "</array><key>RunAtLoad</key><true/><key>KeepAlive</key><$keep/>"
        echo "<key>ThrottleInterval</key><integer>$throttle</integer>"
        echo "<key>WorkingDirectory</key><string>$HOME</string>"
        echo "<key>EnvironmentVariables</key><dict><key>STAND_IN</key><string>yes</string></dict>"
        echo "<key>StandardOutPath</key><string>$HOME/$name.out</string>"
        echo "<key>StandardErrorPath</key><string>$HOME/$name.err</string></dict></plist>"
    } > "$HOME/$name.plist"
}

row() {
    # row WHAT STATUS TEXT COMMAND...
    what="$1" want="$2" text="$3"
    shift 3
    output="$("$@" 2>&1)"
    got=$?
    if [ "$got" = "$want" ] && { [ -z "$text" ] || printf '%s\n' "$output" | grep -q -- "$text"; }; then
        passed=$((passed + 1))
    else
        echo "FAIL: $what: status $got (want $want), output: $output" >&2
        failed=$((failed + 1))
    fi
}

quiet() {
    # quiet COMMAND...: its status, and a failure when it printed anything.
    output="$("$@" 2>&1)"
    status=$?
    [ -z "$output" ] || { echo "printed: $output"; return 99; }
    return "$status"
}

wait_for() {
    # wait_for SECONDS COMMAND...: until the command succeeds.
    limit=$(($1 * 20))
    shift
    while [ "$limit" -gt 0 ]; do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.05
        limit=$((limit - 1))
    done
    return 1
}

job sleeper true 1 /bin/sh -c 'echo "in $PWD with $STAND_IN"; echo oops >&2; exec sleep 30'
job once false 1 /bin/sh -c 'exit 3'
job missing true 1 /nonexistent/program
printf 'not a property list' > "$HOME/broken.plist"

row "load starts the job" 0 "" quiet "$launchctl" load "$HOME/sleeper.plist"
row "list LABEL shows its PID" 0 '"PID" = [0-9]*;' "$launchctl" list test.sleeper
row "second load of a loaded label" 0 "Load failed: 5: Input/output error" \
    "$launchctl" load "$HOME/sleeper.plist"
row "load of a broken list" 0 "Load failed: 5: Input/output error" "$launchctl" load "$HOME/broken.plist"
row "load of a missing program" 0 "Load failed: 5: Input/output error" \
    "$launchctl" load "$HOME/missing.plist"
row "list of an unknown label" 113 "Could not find service" "$launchctl" list test.unknown
row "WorkingDirectory, EnvironmentVariables, StandardOutPath" 0 "in $HOME with yes" cat "$HOME/sleeper.out"
row "StandardErrorPath" 0 "oops" cat "$HOME/sleeper.err"
row "print gui/UID" 0 "gui/$uid = {" "$launchctl" print "gui/$uid"
row "print gui/UID/LABEL shows its pid" 0 "pid = [0-9]" "$launchctl" print "gui/$uid/test.sleeper"
row "print of an unknown label" 113 "Could not find service" "$launchctl" print "gui/$uid/test.unknown"
row "managername in a GUI session" 0 "Aqua" "$launchctl" managername
row "print gui/UID without a GUI session" 113 "Could not find domain" \
    env LAUNCHCTL_STAND_IN_SESSION=Background "$launchctl" print "gui/$uid"
row "load without a GUI session" 0 "Load failed" \
    env LAUNCHCTL_STAND_IN_SESSION=Background "$launchctl" load "$HOME/once.plist"

# KeepAlive restarts the job, no sooner than ThrottleInterval after its last start.
job throttled true 3 /bin/sleep 30
"$launchctl" load "$HOME/throttled.plist"
pid="$("$launchctl" list test.throttled | sed -n 's/.*"PID" = \([0-9]*\);/\1/p')"
kill "$pid"
sleep 0.5
row "a killed job is not restarted within ThrottleInterval" 0 "" \
    sh -c "! '$launchctl' list test.throttled | grep -q '\"PID\"'"
wait_for 6 sh -c "'$launchctl' list test.throttled | grep -q '\"PID\"'"
row "KeepAlive restarts it after ThrottleInterval" 0 '"PID" = ' "$launchctl" list test.throttled

# remove returns before the job has ended: the job stays listed a moment after it.
job slow false 1 /bin/sh -c 'trap "sleep 1; exit 0" TERM; while :; do sleep 0.1; done'
"$launchctl" load "$HOME/slow.plist"
wait_for 5 sh -c "'$launchctl' list test.slow | grep -q '\"PID\"'"
row "remove returns at once" 0 "" quiet "$launchctl" remove test.slow
row "the removed job is still there just after" 0 "test.slow" "$launchctl" list test.slow
wait_for 10 sh -c "! '$launchctl' list test.slow"
row "and gone once it has ended" 113 "Could not find service" "$launchctl" list test.slow
row "remove of an unknown label" 113 "Could not find specified service" "$launchctl" remove test.slow

# unload stops the job by its list, without waiting either; start runs a loaded job again.
"$launchctl" load "$HOME/slow.plist"
wait_for 5 sh -c "'$launchctl' list test.slow | grep -q '\"PID\"'"
row "unload returns at once" 0 "" quiet "$launchctl" unload "$HOME/slow.plist"
row "the unloaded job is still there just after" 0 "test.slow" "$launchctl" list test.slow
wait_for 10 sh -c "! '$launchctl' list test.slow"
row "unload of a job not loaded" 0 "Unload failed: 113" "$launchctl" unload "$HOME/slow.plist"
job restartable false 1 /bin/sleep 30
"$launchctl" load "$HOME/restartable.plist"
wait_for 5 sh -c "'$launchctl' list test.restartable | grep -q '\"PID\"'"
kill "$("$launchctl" list test.restartable | sed -n 's/.*"PID" = \([0-9]*\);/\1/p')"
wait_for 5 sh -c "! '$launchctl' list test.restartable | grep -q '\"PID\"'"
row "start runs a loaded job that ended" 0 "" quiet "$launchctl" start test.restartable
wait_for 5 sh -c "'$launchctl' list test.restartable | grep -q '\"PID\"'"
row "and it runs again" 0 '"PID" = ' "$launchctl" list test.restartable
row "start of an unknown label" 113 "Could not find specified service" "$launchctl" start test.unknown

# A job without KeepAlive runs once; its exit status is kept.
"$launchctl" load "$HOME/once.plist"
wait_for 5 sh -c "'$launchctl' list test.once | grep -q LastExitStatus"
row "a job that ended shows its LastExitStatus, no PID" 0 '"LastExitStatus" = 768;' "$launchctl" list test.once

# bootstrap fails with a status of its own; bootout waits for the end.
row "bootstrap of a loaded label" 5 "Bootstrap failed: 5" "$launchctl" bootstrap "gui/$uid" "$HOME/once.plist"
row "bootout waits for the end" 0 "" quiet "$launchctl" bootout "gui/$uid/test.sleeper"
row "after bootout the job is gone" 113 "" "$launchctl" list test.sleeper
row "bootout of an unknown job" 3 "Boot-out failed: 3" "$launchctl" bootout "gui/$uid/test.sleeper"
row "bootstrap loads" 0 "" quiet "$launchctl" bootstrap "gui/$uid" "$HOME/sleeper.plist"
row "an unknown verb" 64 "Unrecognized subcommand" "$launchctl" frobnicate

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
