# shellcheck shell=bash
# Shared by the build, test and demo scripts.
SG_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SG_BUILD=${SG_BUILD:-$SG_ROOT/build}
SG_WINESERVER=/usr/lib/wine/wineserver64
# Wine's 32-bit loader (package wine32:i386): a 32-bit Linux program.
SG_WINE32_LOADER=/usr/lib/wine/wine
# Where the kernel refuses 32-bit programs, setup.sh makes this folder: a
# user-mode emulator (bin/qemu-i386) and a folder of Wine loaders
# (lib/wine) whose 32-bit loader runs under it. Fetched once, kept while it
# is there; removing it (or the build folder) fetches it again. A script
# may name another one (the release check's second clone uses the first's).
SG_EMU_DIR=${SG_EMU_DIR:-$SG_ROOT/build/emu}
SG_QEMU_I386=$SG_EMU_DIR/bin/qemu-i386

# True unless the kernel refuses to start 32-bit programs (Linux without
# IA-32 emulation): then Wine's own 32-bit loader cannot start, and the x86
# build runs through the loaders of SG_EMU_DIR. Anything else that stands
# in the way (Wine's 32-bit part missing, say) is not a reason to emulate;
# the x86 tests run and their failures show it.
sg_kernel_runs_32bit() {
  local rc=0
  [ -x "$SG_WINE32_LOADER" ] || return 0
  "$SG_WINE32_LOADER" --version >/dev/null 2>&1 || rc=$?
  # 126: the program exists but could not be executed (Exec format error).
  [ "$rc" -ne 126 ]
}

# The one place that picks Wine's loaders for every script and for the test
# launcher (wine-run): SG_WINE (64-bit) and SG_WINE32 (32-bit). Wine starts a
# program of the other bitness, and every new 32-bit process, through the
# loader of that name in the folder of its own loader, so both come from one
# folder: Wine's own, or the emulator's where the kernel refuses 32-bit
# programs. Its 64-bit loader is a plain copy of wine64: x64 programs run
# natively either way. SG_X86_HOW says how x86 runs, for the test command's
# closing line. Runs when this file is sourced; scripts that install Wine
# (setup.sh) first call it again afterwards.
sg_wine_pick() {
  if sg_kernel_runs_32bit; then
    SG_WINE_DIR=/usr/lib/wine
    SG_X86_HOW=natively
  elif [ -x "$SG_EMU_DIR/lib/wine/wine" ]; then
    SG_WINE_DIR=$SG_EMU_DIR/lib/wine
    SG_X86_HOW="under emulation ($(basename "$SG_QEMU_I386"))"
  else
    # No emulator folder yet (setup.sh makes it): x64 runs, x86 cannot.
    SG_WINE_DIR=/usr/lib/wine
    SG_X86_HOW="refused by the kernel (no emulator: run scripts/setup.sh)"
  fi
  SG_WINE=$SG_WINE_DIR/wine64
  SG_WINE32=$SG_WINE_DIR/wine
}
sg_wine_pick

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

# Runs a command with its output into a log file (appended); prints nothing
# when it succeeds, and the end of the log and where it is when it fails.
#   sg_quietly <log> <command> [arguments...]
sg_quietly() {
  local log=$1 rc=0; shift
  mkdir -p "$(dirname "$log")"
  "$@" >>"$log" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    tail -n 60 "$log"
    echo "(the last lines of $log: $* failed with exit code $rc)"
  fi
  return $rc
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

# Ends every program still running in the run's prefix, and its wineserver,
# then starts the server again: between the parts of a run, so that nothing
# one part left behind (a stand-in that outlived its test, holding the
# test's output open) can hold up the next. The prefix itself stays.
sg_wine_restart() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
  "$SG_WINESERVER" -k >/dev/null 2>&1 || true
  "$SG_WINESERVER" -w >/dev/null 2>&1 || true
  "$SG_WINESERVER" -p >/dev/null 2>&1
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

# The release version: Spindrel's, from its version resource.
sg_release_version() {
  sed -n 's/^#define SG_VERSION_TEXT "\(.*\)"\r*$/\1/p' "$SG_ROOT/spindrel/Spindrel.rc"
}

# The unit tests of the core (tests/core/*_test.cpp): the targets built and
# the tests run with undefined-behaviour traps.
SG_UBSAN_TARGETS=$(cd "$SG_ROOT/tests/core" && ls *_test.cpp 2>/dev/null | sed 's/\.cpp$//' | tr '\n' ' ')
SG_UBSAN_TESTS="^($(printf '%s' "$SG_UBSAN_TARGETS" | sed 's/ *$//; s/ /|/g'))\$"

# The build that traps on undefined behaviour: x64 only, in its own folder
# (build/x64-ubsan). Its checks need no run-time library, so the x86 code
# paths get the same checks compiled in; x64 is the half that runs on every
# machine. Configured once; extra arguments are targets.
sg_build_ubsan() {
  local dir=$SG_BUILD/x64-ubsan
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$SG_ROOT" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$SG_ROOT/cmake/mingw.cmake" -DSG_ARCH=x64 -DSG_UBSAN=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
  fi
  cmake --build "$dir" ${1:+--target "$@"}
}

# Runs every GoogleTest program of a build folder that needs no console
# (the *_console_test programs need a pseudo-terminal and are left out) with
# Wine's heap checking (WINEDEBUG=warn+heap: Wine validates the arguments of
# every heap call and reports invalid and double frees) in the run's prefix.
# The children that the tests start inherit it. Fails when a program fails or
# when Wine reports a heap error.
sg_heap_check() {
  local bin logs exe name rc=0 refused=':heap:allocate_region Could not (allocate|commit) '
  bin=$(cd "$1/bin" && pwd) || return 1
  logs=$(mktemp -d "${TMPDIR:-/tmp}/sg-heap.XXXXXX")
  # One line per job; the programs that share the account's store of move
  # records (see tests/CMakeLists.txt) run one after the other in one job.
  local shared=""
  for exe in "$bin"/*_test.exe; do
    name=$(basename "$exe" .exe)
    [[ $name == *_console_test ]] && continue
    case $name in
      faults_test | long_paths_test) shared+=" $name" ;;
      *) printf '%s\n' "$name" ;;
    esac
  done > "$logs/jobs"
  [ -z "$shared" ] || printf '%s\n' "$shared" >> "$logs/jobs"
  xargs -P "$(nproc)" -I{} sh -c \
    'for t in $4; do
       cd "$1/../tests" && WINEDEBUG=warn+heap timeout 600 "$2" "$1/$t.exe" --gtest_brief=1 \
         >"$3/$t.out" 2>"$3/$t.err"; echo $? >"$3/$t.rc"
     done' sh "$bin" "$SG_WINE" "$logs" {} < "$logs/jobs"
  for exe in "$logs"/*.rc; do
    name=$(basename "$exe" .rc)
    if [ "$(cat "$exe")" != 0 ]; then
      echo "$name failed under heap checking:"; tail -20 "$logs/$name.out"; rc=1
    fi
    # A refused allocation (allocate_region: could not reserve or commit the
    # memory) is what the out-of-memory tests cause on purpose; everything
    # else about a heap is an error.
    if grep ':heap:' "$logs/$name.err" | grep -Eqv "$refused"; then
      echo "$name: Wine reports heap errors:"
      grep ':heap:' "$logs/$name.err" | grep -Ev "$refused" | head -20
      rc=1
    fi
  done
  [ $rc -eq 0 ] && echo "$(ls "$logs"/*.rc | wc -l) test programs ran with heap checking; no heap errors"
  rm -rf "$logs"
  return $rc
}
