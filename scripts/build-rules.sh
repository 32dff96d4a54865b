#!/usr/bin/env bash
# Rules of the build that no single compile shows, run by CTest (test
# build_rules) with the architecture's C++ compiler, its nm and the built core
# library as the arguments:
#  1. The door to <windows.h>: Spindrel's sources and headers, and the core's
#     chief header sg_core.h, each compile on their own without it (the
#     build's stand-in <windows.h> in cmake/no_windows stops the compiler).
#  2. The platform's unbounded text functions (lstrcpy, lstrcat, wsprintf,
#     wvsprintf and their A and W forms) are called nowhere. sg_win.h bans
#     them for the files that reach the platform through it; this covers the
#     files that include <windows.h> themselves.
#  3. The core's layers (scripts/core-layers.sh, over its table
#     scripts/core-layers.txt): each core file in one layer, includes and the
#     library's symbols used only downwards and in no circle, the platform
#     reached only through sg_win.h.
# Prints each breach and exits non-zero when there is one.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: build-rules.sh <c++ compiler> <nm> <core library>"
cxx=${1:?$usage}
nm=${2:?$usage}
core_library=${3:?$usage}
status=0

for path in "$root"/core/sg_core.h "$root"/spindrel/*.h "$root"/spindrel/*.cpp; do
  f=${path#"$root"/}
  if ! printf '#include "%s"\n' "$path" | "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE \
      -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 \
      --include="$root/core/sg_banned.h" -I "$root/cmake/no_windows" -I "$root/core" -I "$root" \
      -x c++ -; then
    echo "build rules: $f does not compile without <windows.h>."
    status=1
  fi
done

if grep -rnE --include='*.cpp' --include='*.h' --include='*.c' \
    '\b(lstrcpy|lstrcat|wsprintf|wvsprintf)[AW]?[[:space:]]*\(' \
    "$root/core" "$root/spindrel" "$root/tarnet" "$root/scheduler" "$root/tests" "$root/bench" |
    grep -v "^$root/core/sg_win.h:"; then
  echo "build rules: the calls above copy or format without a bound."
  status=1
fi

bash "$root/scripts/core-layers.sh" "$nm" "$root/core" "$core_library" || status=1

[ $status -eq 0 ] && echo "build rules: Spindrel and sg_core.h compile without <windows.h>; no unbounded platform text calls; the core's layers hold."
exit $status
