#!/bin/sh
# Starts the agent of this folder: through the service manager it is registered with, or else
# in the background from here.
cd "$(dirname "$0")" || exit 1
. ./agent-service.sh

case $(service_manager) in
launchd)
    if launchctl list "$label" >/dev/null 2>&1; then
        launchctl start "$label" || exit 1
    else
        # launchctl load says "Load failed: 5: Input/output error" and exits 0 for a job already
        # loaded, a list it cannot use or a missing program; it prints nothing when it loaded.
        said=$(launchctl load "$HOME/Library/LaunchAgents/$plist" 2>&1)
        status=$?
        if [ "$status" -ne 0 ] || [ -n "$said" ]; then
            echo "The agent did not start under launchd ($label): launchctl load said:" \
                "${said:-nothing, exit status $status}" >&2
            exit 1
        fi
    fi
    echo "The agent started under launchd ($label)."
    exit 0
    ;;
systemd)
    systemctl --user start "$unit" || exit 1
    echo "The agent started under systemd ($unit)."
    exit 0
    ;;
esac

if [ -f agent.pid ] && kill -0 "$(cat agent.pid)" 2>/dev/null; then
    echo "The agent already runs (process $(cat agent.pid))."
    exit 0
fi
nohup /usr/bin/java -Dsun.jnu.encoding=UTF-8 -Dfile.encoding=UTF-8 \
    -jar extractor-agent.jar "$PWD/extractor-agent.properties" >>agent.log 2>&1 &
echo $! >agent.pid
echo "The agent started (process $!)."
