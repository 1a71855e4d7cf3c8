#!/bin/sh
# The runs a Mac refuses (the macOS CI job): under sudo, over ssh, with JAVA_HOME pointing
# nowhere, and the Finder's -psn_ argument, which is no refusal. macOS only.
#
#   negative-runs.sh BUILD_DIR
set -u
[ "$(uname -s)" = Darwin ] || { echo "negative-runs.sh needs macOS" >&2; exit 1; }
build="$(cd "$1" && pwd)"
installer="$build/AgentInstaller.app/Contents/MacOS/AgentInstaller"
work="$build/macos-negative"
rm -rf "$work"
mkdir -p "$work/Agent"
printf 'installation.folder=%s/Agent\nport=18193\nvendor=Oracle\nssl=off\n' "$work" > "$work/agent.conf"
failed=0
expect() {
    want="$1"
    shift
    "$@" > "$work/last.log" 2>&1
    got=$?
    if [ "$got" != "$want" ]; then
        echo "FAILED: $* gave $got, not $want" >&2
        cat "$work/last.log" >&2
        failed=1
    else
        echo "ok: $* gave $got"
    fi
}

# sudo keeps HOME: root must not write into the user's launch agents.
expect 2 sudo "$installer" --unattended --accept-license --settings "$work/agent.conf"
grep -q 'without sudo' "$work/last.log" || { echo "FAILED: no sentence about sudo" >&2; failed=1; }
[ ! -e "$HOME/Library/LaunchAgents/com.brellix.DataExtractorAgentInstaller.plist" ] ||
    [ "$(stat -f %u "$HOME/Library/LaunchAgents/com.brellix.DataExtractorAgentInstaller.plist")" = "$(id -u)" ] ||
    { echo "FAILED: a root-owned launch agent" >&2; failed=1; }

# Over ssh there is no window server: the one-line exit 2 instead of a wizard that fails.
if sudo systemsetup -setremotelogin on > /dev/null 2>&1; then
    mkdir -p "$HOME/.ssh"
    [ -f "$work/key" ] || ssh-keygen -q -t ed25519 -N '' -f "$work/key"
    cat "$work/key.pub" >> "$HOME/.ssh/authorized_keys"
    expect 2 ssh -i "$work/key" -o StrictHostKeyChecking=no -o BatchMode=yes localhost "$installer"
fi

# A Java that is not there is named as such, never taken for an old version.
expect 3 env JAVA_HOME=/nonexistent "$installer" --unattended --accept-license \
    --settings "$work/agent.conf"

# What the Finder adds is dropped, not refused.
expect 0 "$installer" -psn_0_1 --version

exit "$failed"
