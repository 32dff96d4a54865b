# shellcheck shell=bash
# Shared by the build, test and demo scripts.
SG_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SG_BUILD=${SG_BUILD:-$SG_ROOT/build}
SG_WINE=/usr/lib/wine/wine64
SG_WINESERVER=/usr/lib/wine/wineserver64
# Wine's 32-bit loader (package wine32:i386): a 32-bit Linux program.
SG_WINE32_LOADER=/usr/lib/wine/wine

# Configures (once) and builds both architectures; extra arguments are targets.
sg_build() {
  local arch
  for arch in x86 x64; do
    if [ ! -f "$SG_BUILD/$arch/build.ninja" ]; then
      cmake -S "$SG_ROOT" -B "$SG_BUILD/$arch" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$SG_ROOT/cmake/mingw.cmake" -DSG_ARCH=$arch \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
    fi
    cmake --build "$SG_BUILD/$arch" ${1:+--target "$@"} || return 1
  done
}

# Makes a private Wine prefix for this run, boots it once and keeps its
# wineserver alive until sg_wine_stop, which runs when the script ends: after
# success, after a failure, and on Ctrl-C, kill or hang-up (those end the
# script through exit, so that its EXIT trap runs).
sg_wine_start() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/sg-wine.XXXXXX")
  export WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
  trap sg_wine_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  "$SG_WINESERVER" -p >/dev/null 2>&1
  if ! "$SG_WINE" wineboot -i >/dev/null 2>&1; then
    echo "Wine could not set up its prefix in $WINEPREFIX." >&2
    return 1
  fi
}

# Stops what the run left: a ctest still running (sg_ctest), every Windows
# program of the run's prefix and its wineserver, then removes the prefix and
# the wineserver's folder of sockets that Wine made in TMPDIR (the prefix's
# file "wineserver" names it). Safe to call more than once.
sg_wine_stop() {
  if [ -n "${SG_CTEST_PID:-}" ]; then
    kill "$SG_CTEST_PID" 2>/dev/null || true
    wait "$SG_CTEST_PID" 2>/dev/null || true
    SG_CTEST_PID=
  fi
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    local serverdir=
    [ -f "$WINEPREFIX/wineserver" ] && serverdir=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
    # -k ends the programs and the server, which saves the registry into the
    # prefix on its way out; -w waits until it is gone, so that nothing is
    # written into the prefix after it has been removed.
    "$SG_WINESERVER" -k >/dev/null 2>&1 || true
    "$SG_WINESERVER" -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    case $serverdir in
      wine-[A-Za-z0-9]*) [[ $serverdir == */* ]] || rm -rf "${TMPDIR:-/tmp}/$serverdir" ;;
    esac
  fi
}

# Runs ctest with the given arguments. It runs in the background while the
# script waits for it, so that a signal to the script is acted on at once:
# the trap of sg_wine_start ends the script, and sg_wine_stop ends ctest
# before it removes the prefix (a ctest left running would start its next
# tests in a prefix that is no longer there).
sg_ctest() {
  local rc=0
  ctest "$@" &
  SG_CTEST_PID=$!
  wait "$SG_CTEST_PID" || rc=$?
  SG_CTEST_PID=
  return $rc
}

# True unless the kernel refuses to start 32-bit programs (Linux without
# IA-32 emulation): then Wine cannot start the x86 build. Anything else that
# stands in the way (Wine's 32-bit part missing, say) is not a reason to skip
# the x86 tests; they run and their failures show it.
sg_kernel_runs_32bit() {
  local rc=0
  [ -x "$SG_WINE32_LOADER" ] || return 0
  "$SG_WINE32_LOADER" --version >/dev/null 2>&1 || rc=$?
  # 126: the program exists but could not be executed (Exec format error).
  [ "$rc" -ne 126 ]
}

# The release version: Spindrel's, from its version resource.
sg_release_version() {
  sed -n 's/^#define SG_VERSION_TEXT "\(.*\)"\r*$/\1/p' "$SG_ROOT/spindrel/Spindrel.rc"
}
