#!/usr/bin/env bash
# Installs what is missing, builds, and shows Spindrel under Wine: its banner
# and usage, a missing-argument error, a real run over the sample folder with
# the stand-in mailer and a move folder (the SRC and CMD lines, then what the
# mailer received), and a file specification with a missing part and a
# duplicate. Runs the x64 build.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$SG_ROOT/scripts/setup.sh"
# setup.sh may have installed Wine just now.
sg_wine_pick
echo "Building Spindrel and the stand-in mailer (x86 and x64) ..."
buildlog=$(mktemp)
if ! sg_build Spindrel pelmo >"$buildlog" 2>&1; then
  cat "$buildlog"
  rm -f "$buildlog"
  exit 1
fi
rm -f "$buildlog"
echo "Starting a private Wine prefix ..."
sg_wine_start

bin=$SG_BUILD/x64/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-demo.XXXXXX")
cleanup() { rm -rf "$work"; sg_wine_stop; }
trap cleanup EXIT

# Linux path -> the same place on Wine's drive Z:.
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# Shows the command as typed at a Windows prompt, runs it, and reports a
# nonzero exit code (-1 reads as 255 here).
spindrel() {
  local shown=Spindrel arg
  for arg in "$@"; do
    case $arg in *' '*) shown+=" \"$arg\"" ;; *) shown+=" $arg" ;; esac
  done
  printf '\n> %s\n' "$shown"
  local code=0
  "$SG_WINE" "$bin/Spindrel.exe" "$@" | cat || code=$?
  [ "$code" -eq 0 ] || printf '(exit code %d)\n' "$code"
}

echo "== Spindrel with no arguments: banner and usage"
spindrel

echo
echo "== A missing argument"
spindrel '*.txt'

echo
echo "== A run over the sample folder, moving each processed file to done"
mkdir -p "$work/inbox" "$work/done"
cp "$SG_ROOT"/samples/inbox/* "$work/inbox/"
export PELMO_LOG
PELMO_LOG=$(winpath "$work/pelmo.log")
spindrel "$(winpath "$work/inbox")\\*.txt" Newsletter.kpj /attach /subject \
  "/move$(winpath "$work/done")"
echo
echo "-- What the mailer received (one command line per start):"
cat "$work/pelmo.log"
echo "-- inbox now holds: $(ls "$work/inbox" | wc -l) files; done holds:"
ls -1 "$work/done" | sed 's/^/   /'

echo
echo "== A specification with a duplicate and a missing part (notices first)"
mkdir -p "$work/again"
cp "$SG_ROOT"/samples/inbox/* "$work/again/"
: > "$work/pelmo.log"
spindrel "$(winpath "$work/again")\\order*.txt;order 1001.txt;invoice.txt" Newsletter.kpj /text /nologo
echo
echo "-- What the mailer received:"
cat "$work/pelmo.log"
