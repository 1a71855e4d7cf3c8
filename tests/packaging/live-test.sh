#!/bin/bash
# live-test.sh WITH_USER_MANAGER SCRIPT ARG...: runs SCRIPT ARG... SCRATCH beside a live user
# manager, with HOME in a fresh scratch folder that is removed afterwards.
set -u
with_user_manager=$1
shift
scratch=$(mktemp -d /tmp/live-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
HOME="$scratch/home" timeout 600 "$with_user_manager" "$@" "$scratch"
