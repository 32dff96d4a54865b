#!/usr/bin/env bash
# Builds the release into dist/ (SG_DIST names another folder):
#   spindrel-<version>-x86.zip, -x64.zip   Spindrel.exe, TARNET.EXE,
#       scheduler.exe (stripped of debugging information), README.txt (the
#       user guide, docs/guide.txt) and CHANGES.txt (CR LF line ends), and
#       LICENSE when the project has one
#   spindrel-<version>-x86.msi, -x64.msi   installer packages of the same
#       programs and texts (packaging/spindrel.wxs), per machine, into the
#       32-bit and the 64-bit Program Files
#   SHA256SUMS                              the SHA-256 of those four files,
#       in the form "sha256sum -c" reads
# The version is Spindrel's, taken from its version resource
# (spindrel/Spindrel.rc), which matches its banner.
#
# Two builds of one commit give the same bytes, wherever the clone lies:
# every time stamp in the archives and packages is the commit's time
# (SOURCE_DATE_EPOCH when it is set), the files go in in a fixed order, and
# the packages' codes are derived from the version and the commit.
#
# Signing: with SG_SIGN_CERT (a PEM or DER certificate chain) and SG_SIGN_KEY
# (its private key) set, every program is signed before it is packed and
# every package after it is built (osslsigncode, SHA-256); SG_SIGN_PASS_FILE
# names a file with the key's password, SG_SIGN_TIMESTAMP a time-stamp
# server (RFC 3161) to counter-sign with. Without them nothing is signed.
#
# Installs what is missing and builds both architectures first.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$SG_ROOT/packaging/msi.sh"
bash "$SG_ROOT/scripts/setup.sh"
sg_build Spindrel TARNET scheduler
version=$(sg_release_version)
[ -n "$version" ] || { echo "release: no version in spindrel/Spindrel.rc" >&2; exit 1; }
commit=$(git -C "$SG_ROOT" rev-parse HEAD 2>/dev/null || echo unknown)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$SG_ROOT" log -1 --format=%ct 2>/dev/null) || {
    echo "release: not a git clone: set SOURCE_DATE_EPOCH to the source's time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
dist=${SG_DIST:-$SG_ROOT/dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

signing=
if [ -n "${SG_SIGN_CERT:-}${SG_SIGN_KEY:-}" ]; then
  if [ ! -f "${SG_SIGN_CERT:-}" ] || [ ! -f "${SG_SIGN_KEY:-}" ]; then
    echo "release: signing needs both SG_SIGN_CERT and SG_SIGN_KEY to name files" >&2
    exit 1
  fi
  signing=yes
fi

# Signs one program or package in place.
sign() {
  local file=$1 args=(-certs "$SG_SIGN_CERT" -key "$SG_SIGN_KEY" -h sha256 -n Spindrel)
  [ -n "${SG_SIGN_PASS_FILE:-}" ] && args+=(-readpass "$SG_SIGN_PASS_FILE")
  [ -n "${SG_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$SG_SIGN_TIMESTAMP")
  osslsigncode sign "${args[@]}" -in "$file" -out "$file.signed" >/dev/null || {
    echo "release: osslsigncode could not sign $file" >&2
    rm -f "$file.signed"
    return 1
  }
  mv "$file.signed" "$file"
}

# Fills a folder with what one architecture ships.
stage_files() {
  local arch=$1 stage=$2 triple exe
  case $arch in
    x86) triple=i686-w64-mingw32 ;;
    x64) triple=x86_64-w64-mingw32 ;;
  esac
  cp "$SG_BUILD/$arch/bin/Spindrel.exe" "$SG_BUILD/$arch/bin/TARNET.EXE" \
     "$SG_BUILD/$arch/bin/scheduler.exe" "$stage/"
  # The build keeps debugging information; the shipped programs do without.
  "$triple-strip" --strip-all "$stage"/*.exe "$stage"/*.EXE
  if [ -n "$signing" ]; then
    for exe in Spindrel.exe TARNET.EXE scheduler.exe; do sign "$stage/$exe" || return 1; done
  fi
  # The guide and the changes are kept with LF line ends; Windows users get
  # CR LF.
  sed 's/\r$//; s/$/\r/' "$SG_ROOT/docs/guide.txt" > "$stage/README.txt"
  sed 's/\r$//; s/$/\r/' "$SG_ROOT/packaging/CHANGES.txt" > "$stage/CHANGES.txt"
  if [ -f "$SG_ROOT/LICENSE" ]; then
    sed 's/\r$//; s/$/\r/' "$SG_ROOT/LICENSE" > "$stage/LICENSE"
  fi
  # One mode and the commit's time for every file: zip and the package's
  # cabinet record both.
  chmod 644 "$stage"/*
  touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
}

# The zip of a staged folder: a fixed order, no folder entries, no extra
# fields (owner, Unix times); zip writes local time, so it runs in UTC.
pack_zip() {
  local stage=$1 zipfile=$2 files=(Spindrel.exe TARNET.EXE scheduler.exe README.txt CHANGES.txt)
  [ -f "$stage/LICENSE" ] && files+=(LICENSE)
  rm -f "$zipfile"
  (cd "$stage" && TZ=UTC zip -q -X -D "$zipfile" "${files[@]}")
}

made=()
for arch in x86 x64; do
  stage=$(mktemp -d "${TMPDIR:-/tmp}/sg-release.XXXXXX")
  stage_files "$arch" "$stage"
  pack_zip "$stage" "$dist/spindrel-$version-$arch.zip"
  # The package holds no LICENSE: it installs what packaging/spindrel.wxs lists.
  rm -f "$stage/LICENSE"
  sg_msi "$arch" "$version" "$commit" "$SOURCE_DATE_EPOCH" "$stage" "$dist/spindrel-$version-$arch.msi"
  [ -n "$signing" ] && sign "$dist/spindrel-$version-$arch.msi"
  rm -rf "$stage"
  made+=("spindrel-$version-$arch.zip" "spindrel-$version-$arch.msi")
done
(cd "$dist" && sha256sum "${made[@]}" > SHA256SUMS)
for f in "${made[@]}" SHA256SUMS; do echo "release: $dist/$f"; done
