#!/bin/sh
# Compiles every source the macOS build compiles, for both Mac targets, against zig's bundled
# macOS headers with -fsyntax-only: a CMake configure of the project for Darwin with zig as the
# compiler, whose object files are syntax checks (see the compiler wrapper below). The installed
# Qt headers are used as they are; of /usr/include only a copy of libplist's headers, as zig
# does not search /usr/include for a Mac target.
#
#   syntax-check.sh ZIG SOURCE_DIR WORK_DIR [TARGET...]
set -eu
zig="$1"
source_dir="$2"
work="$3"
shift 3
[ $# -gt 0 ] || set -- aarch64-macos.13.0 x86_64-macos.13.0
jobs="${INSTALLER_MAC_SYNTAX_JOBS:-4}"

if [ ! -x "$zig" ]; then
    echo "zig is missing at $zig: scripts/setup installs it from the npm registry" >&2
    exit 1
fi

# libplist's headers, and nothing else of /usr/include.
plist_include="$(pkg-config --variable=includedir libplist-2.0)/plist"
mkdir -p "$work/include"
rm -rf "$work/include/plist"
cp -R "$plist_include" "$work/include/plist"
qt_cmake="$(dirname "$(find /usr/lib -path '*/cmake/Qt6/Qt6Config.cmake' 2>/dev/null | head -n1)")"
[ -n "$qt_cmake" ] || { echo "Qt 6's CMake files are missing (qt6-base-dev)" >&2; exit 1; }

status=0
for target in "$@"; do
    dir="$work/$target"
    mkdir -p "$dir/empty"
    # zig c++ for the target. A project source (not CMake's own probes, which sit under
    # CMakeFiles) is only checked: no object is made, zig's "unable to build C object:
    # FileNotFound" after -fsyntax-only is dropped, any other error or warning fails it, and an
    # empty object file stands for a passed check so that ninja checks again only what changed.
    # The project's links (targets that others wait for) only make empty files too.
    cat > "$dir/c++.new" <<WRAPPER
#!/bin/sh
zig='$zig'
target='$target'
include='$work/include'
source_dir='$source_dir'
build_dir='$dir/build'
WRAPPER
    cat >> "$dir/c++.new" <<'WRAPPER'
check=0
compile=0
object=""
count=$#
i=0
previous=""
while [ "$i" -lt "$count" ]; do
    argument="$1"
    shift
    i=$((i + 1))
    case "$previous" in
    -o)
        object="$argument"
        previous=""
        continue
        ;;
    -isystem)
        previous=""
        case "$argument" in
        /usr/include | /usr/include/ | /usr/local/include) continue ;;
        esac
        set -- "$@" -isystem "$argument"
        continue
        ;;
    esac
    case "$argument" in
    -o | -isystem)
        previous="$argument"
        continue
        ;;
    -I/usr/include | -I/usr/include/ | -I/usr/local/include) continue ;;
    -c) compile=1 ;;
    */CMakeFiles/*) ;;
    "$source_dir"/*.cpp) check=1 ;;
    esac
    set -- "$@" "$argument"
done
if [ "$check" = 0 ] && [ "$compile" = 0 ] && [ "$(pwd)" = "$build_dir" ] && [ -n "$object" ]; then
    : > "$object"
    exit 0
fi
if [ "$check" = 0 ]; then
    [ -z "$object" ] || set -- "$@" -o "$object"
    exec "$zig" c++ -target "$target" "$@"
fi
log="$object.log"
"$zig" c++ -target "$target" -isystem "$include" "$@" -fsyntax-only > "$log" 2>&1 || true
grep -v 'error: unable to build C object: FileNotFound' "$log" > "$log.kept" || true
if grep -q -e 'error:' -e 'warning:' "$log.kept"; then
    cat "$log.kept" >&2
    rm -f "$object"
    exit 1
fi
: > "$object"
WRAPPER
    chmod +x "$dir/c++.new"
    cat > "$dir/toolchain.cmake.new" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_CXX_COMPILER "$dir/c++")
set(CMAKE_OSX_SYSROOT "")
# The host's Qt, for its headers and its moc and uic; its OpenGL is looked for as a framework.
set(Qt6_DIR "$qt_cmake")
list(APPEND CMAKE_PREFIX_PATH "$(dirname "$qt_cmake")")
set(OPENGL_gl_LIBRARY "$dir/empty/OpenGL.framework")
set(OPENGL_INCLUDE_DIR "$dir/empty")
TOOLCHAIN
    # Replaced only when they change, so that a second run checks only what changed since.
    for file in c++ toolchain.cmake; do
        if cmp -s "$dir/$file.new" "$dir/$file"; then
            rm "$dir/$file.new"
        else
            mv "$dir/$file.new" "$dir/$file"
        fi
    done
    echo "== $target"
    if [ ! -f "$dir/build/build.ninja" ]; then
        if ! cmake -S "$source_dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_TOOLCHAIN_FILE="$dir/toolchain.cmake" > "$dir/configure.log" 2>&1; then
            cat "$dir/configure.log" >&2
            echo "The macOS build does not configure for $target" >&2
            status=1
            continue
        fi
    fi
    # Every object file of the build, each one a syntax check; the moc and uic steps run first.
    objects="$(ninja -C "$dir/build" -t targets all | sed -n 's/^\([^:]*\.o\): CXX_COMPILER.*/\1/p')"
    count="$(printf '%s\n' "$objects" | grep -c . || true)"
    if [ "$count" -eq 0 ]; then
        echo "No source to check for $target" >&2
        status=1
        continue
    fi
    # shellcheck disable=SC2086
    if ninja -C "$dir/build" -k 0 -j "$jobs" $objects > "$dir/check.log" 2>&1; then
        echo "$count translation units compile for $target"
    else
        grep -v -e '^ninja: ' -e '^\[' "$dir/check.log" >&2 || true
        echo "Translation units that do not compile for $target: see above" >&2
        status=1
    fi
done
exit "$status"
