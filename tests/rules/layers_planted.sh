#!/usr/bin/env bash
# The layer rule (scripts/core-layers.sh) fails on each kind of breach,
# planted into a copy of the core's sources or as an extra object beside the
# built core library, and names the breach; over the real sources and the
# library alone it passes.
#   layers_planted.sh <c++ compiler> <nm> <core library>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: layers_planted.sh <c++ compiler> <nm> <core library>"
cxx=${1:?$usage}
nm=${2:?$usage}
library=${3:?$usage}
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-planted.XXXXXX")
trap 'rm -rf "$work"' EXIT
rule="$root/scripts/core-layers.sh"
failures=0

# An object file named after a core file, compiled from the source on stdin.
plant_object() {
  mkdir -p "$work/objects" &&
  "$cxx" -std=c++17 -c -x c++ - -o "$work/objects/$1.cpp.obj"
}

# A fresh copy of the core's sources.
copy_core() {
  rm -rf "$work/core" && cp -r "$root/core" "$work/core"
}

# Runs the rule; expects it to fail with the given line in its output, which
# stays in output.
expect_breach() {
  local name=$1 expected=$2 rc=0
  shift 2
  output=$(bash "$rule" "$nm" "$@" 2>&1) || rc=$?
  if [ $rc -eq 0 ] || ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAILED: $name: expected the rule to fail with"
    echo "  $expected"
    echo "exit code $rc, output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

if ! output=$(bash "$rule" "$nm" "$root/core" "$library" 2>&1); then
  echo "FAILED: the rule fails over the real core already:"
  echo "$output"
  exit 1
fi

# A use up the table: the heap-free output using String.
plant_object sg_stdout <<<'class String { public: void Clear(); };
void PlantedUse(String& s) { s.Clear(); }' || exit 1
expect_breach "a symbol used up the table" \
  "core layers: sg_stdout (layer 2) uses sg_string (layer 4), a layer above it: String::Clear()" \
  "$root/core" "$library" "$work/objects/sg_stdout.cpp.obj"

# A circle inside one layer: String calling back into the conversions that
# are built on it.
plant_object sg_string <<<'class String;
bool ToWide(const char* source, int count, String& output, int codePage);
bool PlantedUse(String& s) { return ToWide("", 0, s, 0); }' || exit 1
expect_breach "a circle inside a layer" \
  "core layers: these files use each other in a circle:" \
  "$root/core" "$library" "$work/objects/sg_string.cpp.obj"
if ! grep -qx '  sg_convert' <<<"$output" || ! grep -qx '  sg_string' <<<"$output"; then
  echo "FAILED: the circle is not named by its two files:"
  echo "$output"
  failures=$((failures + 1))
fi

# An object whose file stands in no layer.
plant_object sg_record <<<'int PlantedRecord() { return 1; }' || exit 1
expect_breach "an object in no layer" \
  "core layers: the object sg_record is in no layer: place its file in scripts/core-layers.txt." \
  "$root/core" "$library" "$work/objects/sg_record.cpp.obj"

# A new core file in no layer.
copy_core && printf '#pragma once\n' >"$work/core/sg_record.h"
expect_breach "a source in no layer" \
  "core layers: core/sg_record is in no layer: place it in scripts/core-layers.txt." \
  "$work/core" "$library"

# The platform reached past sg_win.h.
copy_core && printf '#include <shlwapi.h>\n' >>"$work/core/sg_paths.cpp"
expect_breach "a platform header past sg_win.h" \
  "core layers: core/sg_paths.cpp includes <shlwapi.h>: the core reaches the platform only through sg_win.h." \
  "$work/core" "$library"

# A header included up the table.
copy_core && printf '#include "sg_paths.h"\n' >>"$work/core/sg_string.h"
expect_breach "a header included up the table" \
  "core layers: sg_string (layer 4) includes sg_paths (layer 6), a layer above it: \"sg_paths.h\"" \
  "$work/core" "$library"

[ $failures -eq 0 ] && echo "layer rule: every planted breach is found."
[ $failures -eq 0 ]
