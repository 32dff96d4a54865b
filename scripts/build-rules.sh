#!/usr/bin/env bash
# Rules of the build that no single compile shows, run by CTest (test
# build_rules) with the architecture's C++ compiler as the argument:
#  1. The door to <windows.h>: Spindrel's sources and headers, and the core's
#     chief header sg_core.h, each compile on their own without it (the
#     build's stand-in <windows.h> in cmake/no_windows stops the compiler).
#  2. The platform's unbounded text functions (lstrcpy, lstrcat, wsprintf,
#     wvsprintf and their A and W forms) are called nowhere. sg_win.h bans
#     them for the files that reach the platform through it; this covers the
#     files that include <windows.h> themselves.
# Prints each breach and exits non-zero when there is one.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${1:?usage: build-rules.sh <c++ compiler>}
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

[ $status -eq 0 ] && echo "build rules: Spindrel and sg_core.h compile without <windows.h>; no unbounded platform text calls."
exit $status
