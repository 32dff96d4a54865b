#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test
# under Wine in a private prefix: x64 natively, x86 natively where the kernel
# runs 32-bit programs and under user-mode emulation where it refuses them.
# Extra arguments go to ctest (e.g. -R name). The build and ctest write
# into logs in the build folder (build.log, ctest-<part>.log); the command
# itself prints a line or two for each part, the whole log of what failed,
# and one closing line saying whether everything passed and how each
# architecture ran; exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

status=0
failed=()
part=setup
# Records a failed part of the run for the closing line.
part_failed() { failed+=("$1"); status=1; }
# The closing line. Called once at the end, or from the EXIT trap when the
# script stops early: on a signal, or when a part it cannot go on without
# (setup, build, the prefix) fails.
closing_line() {
  local how="x64 natively, x86 $SG_X86_HOW" notes="; heap check $heap_note" list
  [ $# -eq 0 ] && [ ${#args[@]} -ne 0 ] &&
    notes="; only the tests that the ctest arguments pick, and lint"
  if [ $# -ne 0 ]; then
    echo "FAILED: $1; $how"
  elif [ $status -ne 0 ]; then
    list=$(printf '%s, ' "${failed[@]}")
    echo "FAILED: ${list%, }; ${how}${notes}"
  else
    echo "ALL PASSED: ${how}${notes}"
  fi
}
on_exit() {
  local rc=$?
  sg_wine_stop
  case $rc in
    0|1) [ "$part" = done ] || closing_line "$part stopped the run" ;;
    129|130|143) closing_line "interrupted during $part" ;;
    *) closing_line "$part stopped the run" ;;
  esac
}
set_traps() {
  trap on_exit EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}
# Runs ctest with its output into a log in the build folder; prints ctest's
# closing line, and on a failure everything but the lines of the tests that
# passed (the failed tests' output among it).
#   quiet_ctest <log name> <ctest arguments...>
quiet_ctest() {
  local log=$SG_BUILD/ctest-$1.log rc=0; shift
  sg_ctest "$@" > "$log" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log"
    echo "(ctest's whole output: $log)"
  else
    grep -E '^[0-9]+% tests passed' "$log" || cat "$log"
  fi
  return $rc
}
args=("$@")
heap_arches=x64 heap_note="x64 only"
if [ "${SG_HEAP_CHECK_X86:-}" = 1 ]; then heap_arches="x64 x86" heap_note="x64 and x86"; fi
set_traps

bash "$SG_ROOT/scripts/setup.sh"
# setup.sh may have installed Wine or made the emulator folder just now.
sg_wine_pick
# The build says nothing unless it fails; its whole output is kept in
# build.log of the build folder.
part=build
buildlog=$SG_BUILD/build.log
mkdir -p "$SG_BUILD"
: > "$buildlog"
echo "== build, x86 and x64 (log: $buildlog) =="
started=$SECONDS
sg_quietly "$buildlog" sg_build
# ---- undefined-behaviour traps: the x64 unit tests, built in their own folder
if [ $# -eq 0 ]; then
  sg_quietly "$buildlog" sg_build_ubsan $SG_UBSAN_TARGETS
fi
# ---- end of the undefined-behaviour build
echo "build: $((SECONDS - started)) s"
part="the Wine prefix"
sg_wine_start
set_traps
for arch in x64 x86; do
  how=natively
  [ $arch = x86 ] && how=$SG_X86_HOW
  part="tests $arch"
  echo "== tests, $arch, $how =="
  started=$SECONDS
  quiet_ctest "$arch" --test-dir "$SG_BUILD/$arch" --output-on-failure --no-tests=error \
    -j "$(nproc)" "$@" || part_failed "tests $arch"
  echo "tests, $arch: $((SECONDS - started)) s"
  # Whatever a test left running in the prefix ends here, so that it cannot
  # hold up the next part.
  sg_wine_restart
done

# == lint ==
# cppcheck over the project's own code and its tests, as the x64 and the x86
# build see it (pointer sizes differ); GoogleTest's macros are known to it
# through its googletest library. Any finding fails the command; a finding
# that is wrong is silenced at its line with a cppcheck-suppress comment
# saying why.
part=lint
echo "== lint, cppcheck =="
lint=0
for platform in win64 win32W; do
  if ! cppcheck --quiet --std=c++17 --language=c++ --platform=$platform --library=googletest \
      -D_WIN32 -DUNICODE -D_UNICODE --enable=warning,performance,portability --inline-suppr \
      --error-exitcode=1 -I "$SG_ROOT/core" -I "$SG_ROOT/tests/support" -I "$SG_ROOT" \
      -j "$(nproc)" \
      "$SG_ROOT/core" "$SG_ROOT/spindrel" "$SG_ROOT/tarnet" "$SG_ROOT/scheduler" "$SG_ROOT/tests"; then
    echo "lint: cppcheck ($platform) reported the findings above."
    lint=1
  fi
done
if [ $lint -eq 0 ]; then echo "lint: no findings."; else part_failed lint; fi

# ---- further checks of the whole run: undefined-behaviour traps, Wine's heap
# checking, and the release (tests/release: the archives, the installer
# packages, the identical rebuild with the checksums, and signing). They run with the full suite only, not
# when ctest arguments pick some tests.
if [ $# -eq 0 ]; then
  part="undefined-behaviour traps"
  echo "== tests, x64 with undefined-behaviour traps (the core's unit tests) =="
  quiet_ctest x64-ubsan --test-dir "$SG_BUILD/x64-ubsan" --output-on-failure --no-tests=error \
    -j "$(nproc)" -R "$SG_UBSAN_TESTS" || part_failed "undefined-behaviour traps"
  sg_wine_restart
  part="heap check"
  # The x86 pass under emulation takes about twice the whole x86 suite
  # there: x64 only unless SG_HEAP_CHECK_X86=1 asks for it.
  for arch in $heap_arches; do
    echo "== tests, $arch with Wine's heap checking =="
    sg_heap_check "$SG_BUILD/$arch" || part_failed "heap check $arch"
    sg_wine_restart
  done
  part="release check"
  echo "== the release: archives and packages, x64 natively, x86 $SG_X86_HOW =="
  started=$SECONDS
  release_ok=0
  for check in from_zip msi rebuild signing; do
    bash "$SG_ROOT/tests/release/$check.sh" || release_ok=1
  done
  [ $release_ok -eq 0 ] || part_failed "release check"
  echo "release check: $((SECONDS - started)) s"
else
  echo "== undefined-behaviour, heap and release checks: not run (ctest arguments given)"
fi
# ---- end of the further checks
part=done
sg_wine_stop
echo "test command: $((SECONDS / 60)) min $((SECONDS % 60)) s"
closing_line
exit $status
