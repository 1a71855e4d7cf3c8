#!/bin/sh
# Stops the agent, then starts it again.
cd "$(dirname "$0")" || exit 1
./StopAgent.sh
sleep 1
exec ./StartAgent.sh
