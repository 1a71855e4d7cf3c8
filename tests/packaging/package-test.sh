#!/bin/bash
# package-test.sh BUILD_DIR WITH_USER_MANAGER
#
# Builds the Debian package from the build, lints it, unpacks it into a scratch root and runs
# --version, --help and the whole lifecycle from the unpacked copy beside a live user manager.
set -u
build=$1
with_user_manager=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/package-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

timeout 240 cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/package/*.deb)
echo "package: $(basename "$deb")"

# Errors fail the test; warnings are listed.
timeout 240 lintian "$deb" >"$scratch/lintian.log" 2>/dev/null
sed 's/^/lintian: /' "$scratch/lintian.log"
grep -q '^E:' "$scratch/lintian.log" && { echo "FAIL: lintian reports errors"; exit 1; }

dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || { echo "FAIL: no Qt dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libplist++' || { echo "FAIL: no libplist++ dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'sdk-headless' || { echo "FAIL: no Java dependency"; exit 1; }

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
command="$root/usr/bin/brellix-agent-installer"
[ -x "$root/opt/brellix/AgentInstaller.app/Contents/MacOS/AgentInstaller" ] ||
    { echo "FAIL: no bundle under /opt/brellix"; exit 1; }
version=$("$command" --version) || { echo "FAIL: --version"; exit 1; }
echo "$version" | grep -q '^Brellix Agent Installer [0-9]' || { echo "FAIL: --version printed \"$version\""; exit 1; }
"$command" --help | grep -q -- '--uninstall' || { echo "FAIL: --help"; exit 1; }
cmp -s "$root/usr/share/brellix-agent-installer/result.schema.json" "$here/../../resources/result.schema.json" ||
    { echo "FAIL: the package does not ship the result file's schema"; exit 1; }
"$command" --help | sed -n 2p | grep -q '^  brellix-agent-installer ' ||
    { echo "FAIL: --help does not name brellix-agent-installer"; exit 1; }

mkdir -p "$scratch/home"
HOME="$scratch/home" timeout 600 "$with_user_manager" "$here/lifecycle.sh" "$command" "$scratch"
