# Shared by the build, test and demo scripts.
SG_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SG_BUILD=${SG_BUILD:-$SG_ROOT/build}
SG_WINE=/usr/lib/wine/wine64
SG_WINESERVER=/usr/lib/wine/wineserver64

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
# wineserver alive until sg_wine_stop.
sg_wine_start() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/sg-wine.XXXXXX")
  export WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
  trap sg_wine_stop EXIT
  "$SG_WINESERVER" -p >/dev/null 2>&1
  "$SG_WINE" wineboot -i >/dev/null 2>&1
}

sg_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$SG_WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
}

# True when Wine can start the x86 build on this machine: 32-bit Windows
# programs need a kernel that runs 32-bit code.
sg_can_run_x86() {
  local probe
  probe=$(ls "$SG_BUILD"/x86/bin/*_test.exe 2>/dev/null | head -n 1)
  [ -n "$probe" ] && "$SG_WINE" "$probe" --gtest_list_tests >/dev/null 2>&1
}
