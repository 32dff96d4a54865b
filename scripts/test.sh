#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test
# under Wine in a private prefix. Extra arguments go to ctest (e.g. -R name).
# Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$SG_ROOT/scripts/setup.sh"
sg_build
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
# cppcheck over the project's own code, as the x64 and the x86 build see it
# (pointer sizes differ). Any finding fails the command; a finding that is
# wrong is silenced at its line with a cppcheck-suppress comment saying why.
echo "== lint, cppcheck =="
lint=0
for platform in win64 win32W; do
  if ! cppcheck --quiet --std=c++17 --language=c++ --platform=$platform -D_WIN32 -DUNICODE \
      -D_UNICODE --enable=warning,performance,portability --inline-suppr --error-exitcode=1 \
      -I "$SG_ROOT/core" -j "$(nproc)" \
      "$SG_ROOT/core" "$SG_ROOT/spindrel" "$SG_ROOT/tarnet" "$SG_ROOT/scheduler"; then
    echo "lint: cppcheck ($platform) reported the findings above."
    lint=1
  fi
done
if [ $lint -eq 0 ]; then echo "lint: no findings."; else status=1; fi

exit $status
