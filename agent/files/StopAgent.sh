#!/bin/sh
# Stops the agent that StartAgent.sh started from this folder.
cd "$(dirname "$0")" || exit 1
if [ -f agent.pid ] && kill "$(cat agent.pid)" 2>/dev/null; then
    echo "The agent stopped."
else
    echo "The agent does not run from this folder."
fi
rm -f agent.pid
