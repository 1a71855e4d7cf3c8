#!/bin/sh
# Stops the agent of this folder: through the service manager it is registered with, and the
# one StartAgent.sh started from here.
cd "$(dirname "$0")" || exit 1
. ./agent-service.sh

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
