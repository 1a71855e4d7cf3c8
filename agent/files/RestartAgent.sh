#!/bin/sh
# Stops the agent of this folder, then starts it again.
cd "$(dirname "$0")" || exit 1
. ./agent-service.sh

if [ "$(service_manager)" = systemd ]; then
    systemctl --user restart "$unit" || exit 1
    echo "The agent restarted under systemd ($unit)."
    exit 0
fi

# launchd, and the agent started from here: the stop and start scripts handle both.
./StopAgent.sh
sleep 1
exec ./StartAgent.sh
