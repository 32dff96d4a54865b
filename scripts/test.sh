#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test
# under Wine in a private prefix. Extra arguments go to ctest (e.g. -R name).
# Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$SG_ROOT/scripts/setup.sh"
sg_build
# ---- undefined-behaviour traps: the x64 unit tests, built in their own folder
if [ $# -eq 0 ]; then
  sg_build_ubsan $SG_UBSAN_TARGETS
fi
# ---- end of the undefined-behaviour build
sg_wine_start
arches="x64 x86"
if ! sg_kernel_runs_32bit; then
  arches=x64
  echo "== tests, x86: NOT RUN =="
  echo "This machine's kernel cannot run 32-bit programs (no IA-32 emulation), so"
  echo "Wine cannot start the x86 build here. The x86 build was compiled and linked;"
  echo "its tests run on any machine whose kernel runs 32-bit code."
  echo
fi
status=0
for arch in $arches; do
  echo "== tests, $arch =="
  sg_ctest --test-dir "$SG_BUILD/$arch" --output-on-failure --no-tests=error \
    -j "$(nproc)" "$@" || status=1
done

# == lint ==
# cppcheck over the project's own code and its tests, as the x64 and the x86
# build see it (pointer sizes differ); GoogleTest's macros are known to it
# through its googletest library. Any finding fails the command; a finding
# that is wrong is silenced at its line with a cppcheck-suppress comment
# saying why.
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
if [ $lint -eq 0 ]; then echo "lint: no findings."; else status=1; fi

# ---- further checks of the whole run: undefined-behaviour traps, Wine's heap
# checking, and the release archives. They run with the full suite only, not
# when ctest arguments pick some tests.
if [ $# -eq 0 ]; then
  echo "== tests, x64 with undefined-behaviour traps (the core's unit tests) =="
  sg_ctest --test-dir "$SG_BUILD/x64-ubsan" --output-on-failure --no-tests=error \
    -j "$(nproc)" -R "$SG_UBSAN_TESTS" || status=1
  echo "== tests, x64 with Wine's heap checking =="
  sg_heap_check "$SG_BUILD/x64" || status=1
  echo "== from the release archives =="
  bash "$SG_ROOT/tests/release/from_zip.sh" || status=1
else
  echo "== undefined-behaviour, heap and release checks: not run (ctest arguments given)"
fi
# ---- end of the further checks
exit $status
