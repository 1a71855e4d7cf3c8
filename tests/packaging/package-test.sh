#!/bin/bash
# package-test.sh BUILD_DIR WITH_USER_MANAGER
#
# Builds the two Debian packages from the build (the installer, QtCore only, and the wizard),
# lints them, unpacks them into a scratch root, runs --version, --help, the wizard with and without
# its package, checks the manual page, the completion and prerm, and runs the whole lifecycle from
# the unpacked copy beside a live user manager.
set -u
build=$1
with_user_manager=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/package-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

timeout 240 cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/package/brellix-agent-installer_*.deb)
wizard_deb=$(ls "$scratch"/package/brellix-agent-installer-wizard_*.deb)
echo "packages: $(basename "$deb") $(basename "$wizard_deb")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Errors fail the test; warnings are listed.
for package in "$deb" "$wizard_deb"; do
    timeout 240 lintian "$package" >"$scratch/lintian.log" 2>/dev/null
    sed 's/^/lintian: /' "$scratch/lintian.log"
    grep -q '^E:' "$scratch/lintian.log" && fail "lintian reports errors for $(basename "$package")"
done

# The command line needs QtCore only; the wizard's package brings the GUI libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libqt6core6 'libplist++' sdk-headless; do
    echo "$depends" | grep -q "$wanted" || fail "the installer does not depend on $wanted"
done
echo "$depends" | grep -q 'libqt6gui6\|libqt6widgets6' && fail "the installer depends on Qt's GUI: $depends"
wizard_depends=$(dpkg-deb -f "$wizard_deb" Depends)
echo "$wizard_depends" | grep -q "brellix-agent-installer (= $(dpkg-deb -f "$deb" Version))" ||
    fail "the wizard does not depend on its installer: $wizard_depends"
echo "$wizard_depends" | grep -q libqt6widgets6 || fail "the wizard does not depend on Qt Widgets"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
command="$root/usr/bin/brellix-agent-installer"
[ -x "$root/opt/brellix/AgentInstaller.app/Contents/MacOS/AgentInstaller" ] ||
    { echo "FAIL: no bundle under /opt/brellix"; exit 1; }
[ -e "$root/opt/brellix/AgentInstaller.app/Contents/PlugIns/Wizard.so" ] && fail "the wizard's module is in the installer's package"
version=$("$command" --version) || { echo "FAIL: --version"; exit 1; }
echo "$version" | grep -q '^Brellix Agent Installer [0-9]' || { echo "FAIL: --version printed \"$version\""; exit 1; }
"$command" --help | grep -q -- '--uninstall' || { echo "FAIL: --help"; exit 1; }
cmp -s "$root/usr/share/brellix-agent-installer/result.schema.json" "$here/../../resources/result.schema.json" ||
    { echo "FAIL: the package does not ship the result file's schema"; exit 1; }
"$command" --help | sed -n 2p | grep -q '^  brellix-agent-installer ' ||
    { echo "FAIL: --help does not name brellix-agent-installer"; exit 1; }

# The wizard: without its package the window cannot open; with it, it opens (and is ended).
wizard_run() { HOME="$scratch/wizard-home" QT_QPA_PLATFORM=offscreen timeout 5 "$command" >"$scratch/wizard.out" 2>&1; }
mkdir -p "$scratch/wizard-home"
wizard_run
status=$?
[ $status -eq 1 ] && grep -q "Can't load the wizard" "$scratch/wizard.out" ||
    { cat "$scratch/wizard.out"; fail "without its package, the wizard: exit status $status"; }
dpkg-deb -x "$wizard_deb" "$root"
wizard_run
status=$?
[ $status -eq 124 ] || { cat "$scratch/wizard.out"; fail "the unpacked wizard did not open: exit status $status"; }

# The manual page: every option of --help, no warnings from man; the completion knows them all.
page="$root/usr/share/man/man1/brellix-agent-installer.1.gz"
rendered=$(MANWIDTH=200 man --warnings -l "$page" 2>"$scratch/man.err")
[ -s "$scratch/man.err" ] && { cat "$scratch/man.err"; fail "man warns about the manual page"; }
for section in SYNOPSIS OPTIONS "SETTINGS FILE" "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    echo "$rendered" | grep -q "^$section" || fail "the manual page has no $section"
done
completion="$root/usr/share/bash-completion/completions/brellix-agent-installer"
for option in $("$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    echo "$rendered" | grep -q -- "^ *$option" || fail "the manual page does not describe $option"
    grep -q -- "$option" "$completion" || fail "the bash completion does not offer $option"
done
# Each exit status with the start of its meaning; the README's exit table has none beyond these.
statuses=" "
while read -r status meaning; do
    statuses="$statuses$status "
    echo "$rendered" | grep -q "^ *$status  *$meaning" ||
        fail "the manual page does not list exit status $status as \"$meaning\""
done <<'STATUSES'
0 the installation, check or uninstall completed
1 it failed
2 the command line or the settings are invalid
3 the Java compiler or runtime is too old
4 installed, but not registered
5 installed and started with
6 the run ended but its
7 interrupted by SIGTERM, SIGINT or SIGHUP
10 ..check: an installation would change something
150 it runs but does not answer on its port
STATUSES
readme_statuses=$(awk '/^### Exit status/ { table = 1; next } /^#/ { table = 0 }
    table && /^\| [0-9]+ \|/ { print $2 }' "$here/../../README.md")
[ -n "$readme_statuses" ] || fail "the README has no exit status table"
for status in $readme_statuses; do
    case "$statuses" in
    *" $status "*) ;;
    *) fail "exit status $status of the README is not checked in the manual page" ;;
    esac
done
bash -c ". '$completion'; COMP_WORDS=(brellix-agent-installer --sta); COMP_CWORD=1; _brellix_agent_installer; echo \"\${COMPREPLY[*]}\"" |
    grep -qx -- --status || fail "the completion does not complete --sta"

# Before removal, prerm lists the users with an agent and how to remove it, and touches nothing.
mkdir -p "$scratch/users/ada/.config/systemd/user" "$scratch/bin"
agent_unit="$scratch/users/ada/.config/systemd/user/com.brellix.DataExtractorAgent.service"
printf '[Service]\nExecStart="/usr/bin/java" "-jar" "/srv/ada agent/extractor-agent.jar" "/srv/ada agent/extractor-agent.properties"\n' >"$agent_unit"
printf '#!/bin/sh\necho "ada:x:1234:1234::%s:/bin/sh"\necho "bob:x:1235:1235::%s:/bin/sh"\n' \
    "$scratch/users/ada" "$scratch/users/bob" >"$scratch/bin/getent"
chmod +x "$scratch/bin/getent"
before=$(sha256sum "$agent_unit")
dpkg-deb -e "$deb" "$scratch/control"
PATH="$scratch/bin:$PATH" sh "$scratch/control/prerm" remove >"$scratch/prerm.out" 2>&1 || fail "prerm failed"
grep -q "^  ada: /srv/ada agent$" "$scratch/prerm.out" &&
    grep -q 'sudo -u ada XDG_RUNTIME_DIR=/run/user/1234 brellix-agent-installer --uninstall --installation-folder "/srv/ada agent"' "$scratch/prerm.out" ||
    { cat "$scratch/prerm.out"; fail "prerm does not list ada's agent and its removal"; }
grep -q bob "$scratch/prerm.out" && fail "prerm lists a user without an agent"
[ "$(sha256sum "$agent_unit")" = "$before" ] || fail "prerm touched the agent"
PATH="$scratch/bin:$PATH" sh "$scratch/control/prerm" upgrade 1.0.1 | grep -q . && fail "prerm speaks on an upgrade"
[ $failures -eq 0 ] || exit 1

mkdir -p "$scratch/home"
HOME="$scratch/home" timeout 600 "$with_user_manager" "$here/lifecycle.sh" "$command" "$scratch"
