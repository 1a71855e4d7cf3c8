#!/bin/sh
# The launch agent under the real launchd of the session it runs in (the macOS CI job): install,
# "launchctl print gui/UID/LABEL" shows a process and the port answers; two quick reinstalls; a
# definition launchd refuses gives a non-zero exit with "Load failed" in the log; the uninstall
# leaves no job. macOS only.
#
#   live-launchd.sh BUILD_DIR
set -eu
[ "$(uname -s)" = Darwin ] || { echo "live-launchd.sh needs macOS and its launchd" >&2; exit 1; }
build="$(cd "$1" && pwd)"
installer="$build/AgentInstaller.app/Contents/MacOS/AgentInstaller"
label=com.brellix.DataExtractorAgent
domain="gui/$(id -u)"
work="$build/macos-live"
rm -rf "$work"
mkdir -p "$work/drivers"
port=18192
for jar in kestrune-jdbc.jar ojdbc8.jar; do : > "$work/drivers/$jar"; done
cat > "$work/agent.conf" <<CONF
installation.folder=$work/Agent
port=$port
vendor=Oracle
kestrune.driver=$work/drivers/kestrune-jdbc.jar
driver.1=$work/drivers/ojdbc8.jar
working.folder=$work/work
ssl=off
CONF
mkdir -p "$work/work"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
runs_made=0
install() {
    runs_made=$((runs_made + 1))
    "$installer" --unattended --accept-license --settings "$work/agent.conf" "$@" \
        > "$work/install-$runs_made.log" 2>&1
}
runs() {
    launchctl print "$domain/$label" 2>/dev/null | grep -Eq '^[[:space:]]*pid = [0-9]+'
}

install || fail "the installation (status $?)"
runs || fail "launchctl print $domain/$label shows no process"
nc -z 127.0.0.1 "$port" || fail "nothing answers on port $port"
echo "installed: the agent runs and answers"

# launchctl remove returns before the job has ended: two reinstalls at once after each other.
install || fail "the first reinstall"
install || fail "the second reinstall"
runs || fail "no process after the reinstalls"
echo "two quick reinstalls: the agent runs"

# A bundle whose definition launchd refuses ("Load failed", exit status 0 from launchctl).
cp -R "$build/AgentInstaller.app" "$work/Broken.app"
template="$work/Broken.app/Contents/Resources/com.brellix.DataExtractorAgentInstaller.plist"
plutil -replace KeepAlive -string "not a boolean" "$template"
plutil -replace RunAtLoad -string "not a boolean" "$template"
if "$work/Broken.app/Contents/MacOS/AgentInstaller" --unattended --accept-license \
    --settings "$work/agent.conf" > "$work/broken.log" 2>&1; then
    fail "a definition launchd refuses was taken for a registration"
fi
grep -q 'Load failed\|launchctl load' "$work/broken.log" || fail "no launchctl words in the log"
runs || fail "the earlier agent was not put back after the failed registration"
echo "a refused definition: non-zero exit, launchctl's words, the earlier agent back"

"$installer" --uninstall --installation-folder "$work/Agent" > "$work/uninstall.log" 2>&1 ||
    fail "the uninstall (status $?)"
if launchctl print "$domain/$label" > /dev/null 2>&1; then
    fail "the job is still loaded after the uninstall"
fi
echo "uninstalled: no job left"
