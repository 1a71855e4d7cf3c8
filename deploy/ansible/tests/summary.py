#!/usr/bin/env python3
"""Reads the default callback's output of one playbook run; prints "changed N", "failed N" and,
for each task that ran, "task NAME: changed|ok|skipped|failed"."""
import re
import sys

task = None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    heading = re.match(r"TASK \[(?:[^\]:]+ : )?(.+?)\] \*", line)
    if heading:
        task = heading.group(1)
        continue
    state = re.match(r"(changed|ok|skipping|fatal|failed): \[localhost\]", line)
    if state and task:
        name = {"skipping": "skipped", "fatal": "failed"}.get(state.group(1), state.group(1))
        print(f"task {task}: {name}")
        task = None
    recap = re.match(r"localhost\s+: ok=\d+\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)", line)
    if recap:
        print("changed", recap.group(1))
        print("failed", int(recap.group(2)) + int(recap.group(3)))
