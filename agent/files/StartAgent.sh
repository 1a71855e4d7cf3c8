#!/bin/sh
# Starts the agent from this folder in the background.
cd "$(dirname "$0")" || exit 1
if [ -f agent.pid ] && kill -0 "$(cat agent.pid)" 2>/dev/null; then
    echo "The agent already runs (process $(cat agent.pid))."
    exit 0
fi
nohup /usr/bin/java -Dsun.jnu.encoding=UTF-8 -Dfile.encoding=UTF-8 \
    -jar extractor-agent.jar "$PWD/extractor-agent.properties" >>agent.log 2>&1 &
echo $! >agent.pid
echo "The agent started (process $!)."
