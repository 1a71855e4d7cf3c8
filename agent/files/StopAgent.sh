#!/bin/sh
# Stops the agent of this folder: through the service manager it is registered with, and the
# one StartAgent.sh started from here.
cd "$(dirname "$0")" || exit 1

# These must match the launch-agent template: its Label and its file name.
label=com.brellix.DataExtractorAgent
plist=com.brellix.DataExtractorAgentInstaller.plist
unit=$label.service

# Prints launchd or systemd when that manager holds the agent of this folder, else nothing.
service_manager() {
    if command -v launchctl >/dev/null 2>&1 && [ -f "$HOME/Library/LaunchAgents/$plist" ] &&
        cmp -s "$plist" "$HOME/Library/LaunchAgents/$plist"; then
        echo launchd
        return
    fi
    case ${XDG_CONFIG_HOME:-} in
    /*) units=$XDG_CONFIG_HOME/systemd/user ;;
    *) units=$HOME/.config/systemd/user ;;
    esac
    if command -v systemctl >/dev/null 2>&1 && [ -f "$units/$unit" ] &&
        cmp -s "$unit" "$units/$unit" && systemctl --user show-environment >/dev/null 2>&1; then
        echo systemd
    fi
}

stopped=
case $(service_manager) in
launchd)
    # Unloaded, not just stopped: KeepAlive would start it again at once.
    if launchctl list "$label" >/dev/null 2>&1 &&
        launchctl unload "$HOME/Library/LaunchAgents/$plist"; then
        stopped=yes
        echo "The agent stopped under launchd ($label)."
    fi
    ;;
systemd)
    if systemctl --user stop "$unit"; then
        stopped=yes
        echo "The agent stopped under systemd ($unit)."
    fi
    ;;
esac

if [ -f agent.pid ] && kill "$(cat agent.pid)" 2>/dev/null; then
    echo "The agent stopped."
elif [ -z "$stopped" ]; then
    echo "The agent does not run from this folder."
fi
rm -f agent.pid
