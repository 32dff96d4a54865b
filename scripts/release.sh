#!/usr/bin/env bash
# Builds the release: dist/spindrel-<version>-x86.zip and -x64.zip, each with
# Spindrel.exe, TARNET.EXE, scheduler.exe (stripped of debugging information),
# README.txt (the user guide, docs/guide.txt) and CHANGES.txt (CR LF line
# ends) and LICENSE when the project has one. The version is Spindrel's,
# taken from its version resource (spindrel/Spindrel.rc), which matches its
# banner.
# Installs what is missing (zip among it) and builds both architectures first.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$SG_ROOT/scripts/setup.sh"
sg_build Spindrel TARNET scheduler
version=$(sg_release_version)
[ -n "$version" ] || { echo "release: no version in spindrel/Spindrel.rc" >&2; exit 1; }
dist=$SG_ROOT/dist
mkdir -p "$dist"
for arch in x86 x64; do
  zipfile=$dist/spindrel-$version-$arch.zip
  stage=$(mktemp -d "${TMPDIR:-/tmp}/sg-release.XXXXXX")
  cp "$SG_BUILD/$arch/bin/Spindrel.exe" "$SG_BUILD/$arch/bin/TARNET.EXE" \
     "$SG_BUILD/$arch/bin/scheduler.exe" "$stage/"
  # The build keeps debugging information; the shipped programs do without.
  case $arch in
    x86) triple=i686-w64-mingw32 ;;
    x64) triple=x86_64-w64-mingw32 ;;
  esac
  "$triple-strip" --strip-all "$stage"/*.exe "$stage"/*.EXE
  # The guide and the changes are kept with LF line ends; Windows users get
  # CR LF.
  sed 's/\r$//; s/$/\r/' "$SG_ROOT/docs/guide.txt" > "$stage/README.txt"
  sed 's/\r$//; s/$/\r/' "$SG_ROOT/packaging/CHANGES.txt" > "$stage/CHANGES.txt"
  if [ -f "$SG_ROOT/LICENSE" ]; then
    sed 's/\r$//; s/$/\r/' "$SG_ROOT/LICENSE" > "$stage/LICENSE"
  fi
  rm -f "$zipfile"
  (cd "$stage" && zip -q -X "$zipfile" ./*)
  rm -rf "$stage"
  echo "release: $zipfile"
done
