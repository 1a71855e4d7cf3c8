#!/bin/bash
# live-test.sh INSTALLER WITH_USER_MANAGER: the lifecycle with the built bundle, in a scratch home.
set -u
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/live-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
HOME="$scratch/home" timeout 600 "$2" "$here/lifecycle.sh" "$1" "$scratch"
