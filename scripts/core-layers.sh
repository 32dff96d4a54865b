#!/usr/bin/env bash
# Keeps the core's layers (the table in scripts/core-layers.txt):
#  - every file of the core folder stands in exactly one layer of the table,
#    and every name in the table is a file of the core;
#  - a core file includes only core headers of its own layer or below, and
#    the platform's headers only through sg_win.h (other headers it includes
#    are the C and C++ standard library's);
#  - in the built objects, a core object uses (nm's undefined symbols) only
#    symbols defined by objects of its own layer or below;
#  - the files' uses and includes form no circle.
# Uses up the table that the table allows by name pass, with a note when one
# is no longer needed.
#   core-layers.sh <nm> <core folder> <object or archive>...
# Prints each breach and exits non-zero when there is one. SG_LAYERS_KEEP=1
# keeps the working folder (the table, includes and uses it read) to look at.
set -uo pipefail
nm=${1:?usage: core-layers.sh <nm> <core folder> <object or archive>...}
core=${2:?usage: core-layers.sh <nm> <core folder> <object or archive>...}
shift 2
table=$(dirname "$0")/core-layers.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-layers.XXXXXX")
[ -n "${SG_LAYERS_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# The table as "name layer" lines, and the allowed uses as "from to" lines.
awk -F'|' -v names="$work/layer" -v allowed="$work/allowed" '
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  /^[ \t]*(#|$)/ { next }
  trim($1) == "allow" {
    split(trim($2), pair, /[ \t]*->[ \t]*/); print pair[1], pair[2] > allowed; next
  }
  trim($1) ~ /^[0-9]+$/ {
    n = split(trim($3), files, /[ \t]+/)
    for (i = 1; i <= n; i++) print files[i], trim($1) > names
    next
  }
  { print "core layers: cannot read this line of the table: " $0; bad = 1 }
  END { close(names); close(allowed); exit bad }' "$table" || exit 1
touch "$work/allowed"

# Every core file in one layer, every name of the table a core file.
status=0
(cd "$core" && ls -- *.h *.cpp 2>/dev/null) | sed 's/\.\(h\|cpp\)$//' | sort -u >"$work/files"
awk '{ print $1 }' "$work/layer" | sort | uniq -d | while read -r name; do
  echo "core layers: $name stands in more than one layer of scripts/core-layers.txt."
done | grep . && status=1
awk '{ print $1 }' "$work/layer" | sort -u >"$work/listed"
comm -23 "$work/files" "$work/listed" | while read -r name; do
  echo "core layers: core/$name is in no layer: place it in scripts/core-layers.txt."
done | grep . && status=1
comm -13 "$work/files" "$work/listed" | while read -r name; do
  echo "core layers: scripts/core-layers.txt names $name, which is no file of the core."
done | grep . && status=1

# Checks each use "from to what" on stdin against the layers: a use up the
# table that is not allowed is a breach. Prints the breaches and the allowed
# uses seen (as "used from to").
check_uses() {
  awk -v kind="$1" 'FILENAME == ARGV[1] { layer[$1] = $2; next }
    FILENAME == ARGV[2] { allow[$1 " " $2] = 1; next }
    {
      from = $1; to = $2
      if (!(from in layer) || !(to in layer) || layer[to] <= layer[from]) next
      if ((from " " to) in allow) { print "used", from, to; next }
      pair = from " " to
      if (!(pair in count)) order[++pairs] = pair
      if (++count[pair] <= 3) what[pair] = what[pair] (count[pair] > 1 ? ", " : "") $4
    }
    END {
      for (i = 1; i <= pairs; i++) {
        split(order[i], p, " ")
        printf "core layers: %s (layer %d) %s %s (layer %d), a layer above it: %s%s\n",
               p[1], layer[p[1]], kind, p[2], layer[p[2]], what[order[i]],
               (count[order[i]] > 3 ? sprintf(" and %d more", count[order[i]] - 3) : "")
      }
    }' "$work/layer" "$work/allowed" -
}

# Includes. A quoted include names a core header; an angled one a header of
# the C or C++ standard library (or the compiler's cxxabi.h), except in
# sg_win.h, the door to the platform.
(cd "$core" && ls -- *.h 2>/dev/null) >"$work/headers"
: >"$work/includes"
awk -v includes="$work/includes" '
  BEGIN {
    n = split("assert.h ctype.h errno.h float.h inttypes.h limits.h math.h stdarg.h stdbool.h " \
              "stddef.h stdint.h stdio.h stdlib.h string.h time.h wchar.h wctype.h cxxabi.h", list, " ")
    for (i = 1; i <= n; i++) standard[list[i]] = 1
  }
  FILENAME == ARGV[1] { header[$0] = 1; next }
  FNR == 1 { file = FILENAME; sub(/.*\//, "", file); from = file; sub(/\.[^.]*$/, "", from) }
  /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    line = $0; sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    quoted = substr(line, 1, 1) == "\""
    name = substr(line, 2); sub(/[>"].*/, "", name)
    if (quoted && (name in header)) {
      to = name; sub(/\.h$/, "", to)
      print from, to, "includes", "\"" name "\"" > includes
    } else if (quoted) {
      print "core layers: core/" file " includes \"" name "\", which is no header of the core."
    } else if (file != "sg_win.h" && (name ~ /\// || (name ~ /\.h$/ && !(name in standard)))) {
      print "core layers: core/" file " includes <" name ">: the core reaches the platform only through sg_win.h."
    }
  }' "$work/headers" "$core"/*.h "$core"/*.cpp >"$work/breaches"
check_uses includes <"$work/includes" >>"$work/breaches"

# Symbols. An object's uses go to the one object that defines the symbol; a
# symbol defined in several objects (inline functions and templates of a
# header, each object with its own copy) is no use of another object.
if [ $# -gt 0 ]; then
  "$nm" -P -A "$@" >"$work/symbols" || { echo "core layers: $nm could not read $*."; exit 1; }
  awk '
    {
      object = $1; sub(/:$/, "", object); sub(/\]$/, "", object); sub(/.*[[\/]/, "", object)
      sub(/\.cpp\.obj$/, "", object); sub(/\.(obj|o)$/, "", object)
      seen[object] = 1
      if ($3 == "U") { uses[object SUBSEP $2] = 1; next }
      if ($3 ~ /^[A-MO-Z]$/ && !((object SUBSEP $2) in defined)) {
        defined[object SUBSEP $2] = 1; definer[$2] = object; definers[$2]++
      }
    }
    END {
      for (object in seen) print "object", object
      for (key in uses) {
        split(key, part, SUBSEP)
        if (definers[part[2]] == 1 && definer[part[2]] != part[1])
          print part[1], definer[part[2]], "uses", part[2]
      }
    }' "$work/symbols" | sort >"$work/uses"
  sed -n 's/^object //p' "$work/uses" | sort -u >"$work/objects"
  sed -i '/^object /d' "$work/uses"
  comm -23 "$work/objects" "$work/listed" | while read -r name; do
    echo "core layers: the object $name is in no layer: place its file in scripts/core-layers.txt."
  done >>"$work/breaches"
  check_uses uses <"$work/uses" >>"$work/breaches"
fi

# No circle among the uses and includes (an allowed use aside): tsort names
# the files of each one it finds.
cat "$work/includes" "$work/uses" 2>/dev/null | awk '$1 != $2 { print $1, $2 }' | sort -u |
  grep -vxF -f "$work/allowed" | tsort >/dev/null 2>"$work/circle"
if grep -q . "$work/circle"; then
  sed 's/^tsort: .*loop.*$/core layers: these files use each other in a circle:/; s/^tsort: /  /' \
    "$work/circle" >>"$work/breaches"
fi

# Symbols read as C++ names where the toolchain's demangler is at hand.
demangle=${nm%nm}c++filt
command -v "$demangle" >/dev/null 2>&1 || demangle=cat
grep -v '^used ' "$work/breaches" | awk '!seen[$0]++' | "$demangle" | grep . && status=1
grep '^used ' "$work/breaches" | sort -u | awk '{ print $2, $3 }' >"$work/used"
while read -r from to; do
  grep -qxF "$from $to" "$work/used" ||
    echo "core layers: note: $from no longer uses $to; its allowance in scripts/core-layers.txt can go."
done <"$work/allowed"

if [ $status -eq 0 ]; then
  echo "core layers: every core file in one layer, no use up the table, no circle, the platform only through sg_win.h."
fi
exit $status
