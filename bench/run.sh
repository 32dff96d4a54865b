#!/usr/bin/env bash
# Builds the x64 benchmark and runs it under Wine in a private prefix.
#   bash bench/run.sh [count]
# SG_BUILD picks the build folder (default: build-bench beside the sources).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export SG_BUILD=${SG_BUILD:-$root/build-bench}
source "$root/scripts/common.sh"
if [ ! -f "$SG_BUILD/x64/build.ninja" ]; then
  cmake -S "$SG_ROOT" -B "$SG_BUILD/x64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$SG_ROOT/cmake/mingw.cmake" -DSG_ARCH=x64 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$SG_BUILD/x64" --target containers_bench >/dev/null
sg_wine_start
"$SG_WINE" "$SG_BUILD/x64/bin/containers_bench.exe" "$@"
