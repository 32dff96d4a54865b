#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test
# under Wine in a private prefix.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$SG_ROOT/scripts/setup.sh"
sg_build
sg_wine_start
status=0
for arch in x64 x86; do
  if [ $arch = x86 ] && ! sg_can_run_x86; then
    echo "== tests, x86: NOT RUN =="
    echo "This machine's kernel cannot run 32-bit programs (no IA-32 emulation), so"
    echo "Wine cannot start the x86 build here. The x86 build was compiled and linked;"
    echo "its tests run on any machine whose kernel runs 32-bit code."
    continue
  fi
  echo "== tests, $arch =="
  ctest --test-dir "$SG_BUILD/$arch" --output-on-failure -j "$(nproc)" "$@" || status=1
done
exit $status
