#!/bin/sh
# Stops the agent of this folder, then starts it again.
cd "$(dirname "$0")" || exit 1
. ./agent-service.sh

manager=$(service_manager)
if [ "$manager" = systemd ]; then
    systemctl --user restart "$unit" || exit 1
    echo "The agent restarted under systemd ($unit)."
    exit 0
fi

# launchd, and the agent started from here: the stop and start scripts handle both. Neither
# launchctl's unload nor a signal waits for the agent's end; launchd kills it ExitTimeOut (20 s)
# after the stop at the latest.
limit=${AGENT_STOP_WAIT_SECONDS:-30}
pid=
[ -f agent.pid ] && pid=$(cat agent.pid)
./StopAgent.sh
waited=0
while { [ "$manager" = launchd ] && launchctl list "$label" >/dev/null 2>&1; } ||
    { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }; do
    if [ "$waited" -ge "$limit" ]; then
        echo "The agent has not ended $limit s after it was stopped; it was not started again." >&2
        exit 1
    fi
    sleep 1
    waited=$((waited + 1))
done
exec ./StartAgent.sh
