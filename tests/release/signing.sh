#!/usr/bin/env bash
# Proof of the optional signing. Makes a throwaway code-signing certificate
# with openssl (its key encrypted), runs scripts/release.sh with
# SG_SIGN_CERT, SG_SIGN_KEY and SG_SIGN_PASS_FILE into a folder of its own,
# and checks with osslsigncode verify (against
# that certificate as the only trusted root) the signature of every program
# in both zips, of every program inside both packages and of both packages;
# that SHA256SUMS holds the signed files; that a signed program with one
# changed byte fails verification; and that the unsigned release of dist/
# (made without the two variables) carries no signature at all.
# Exits non-zero when a check fails.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
# The release of dist/ as release.sh makes it by default: unsigned, in
# dist/, whatever the caller's environment holds.
unset SG_DIST SG_SIGN_CERT SG_SIGN_KEY SG_SIGN_PASS_FILE SG_SIGN_TIMESTAMP

version=$(sg_release_version)
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The key is kept encrypted, as a real one would be: its password comes
# through SG_SIGN_PASS_FILE.
printf 'throwaway-%s\n' "$$" > "$work/pass"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Spindrel release check" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -passout "file:$work/pass" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
grep -q ENCRYPTED "$work/key.pem" || fail "the throwaway key was not encrypted"
SG_DIST=$work/dist SG_SIGN_CERT=$work/cert.pem SG_SIGN_KEY=$work/key.pem SG_SIGN_PASS_FILE=$work/pass \
  bash "$SG_ROOT/scripts/release.sh" > "$work/release.log" 2>&1 ||
  { cat "$work/release.log"; fail "the signed release failed"; }
# The release without a certificate, for comparison.
bash "$SG_ROOT/scripts/release.sh" >/dev/null

# signed <file>: osslsigncode accepts its signature, made by the certificate.
signed() {
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" > "$work/verify.out" 2>&1 &&
    grep -q "CN *= *Spindrel release check" "$work/verify.out"
}

checked=0
for arch in x86 x64; do
  for kind in zip msi; do
    dir=$work/$kind-$arch
    mkdir -p "$dir"
    file=$work/dist/spindrel-$version-$arch.$kind
    if [ $kind = zip ]; then
      unzip -q "$file" -d "$dir"
    else
      signed "$file" || fail "$(basename "$file") is not signed: $(cat "$work/verify.out")"
      checked=$((checked + 1))
      msiextract -C "$dir" "$file" >/dev/null
      dir=$(dirname "$(find "$dir" -name Spindrel.exe | head -1)")
    fi
    for exe in Spindrel.exe TARNET.EXE scheduler.exe; do
      signed "$dir/$exe" || fail "$exe in $(basename "$file") is not signed: $(cat "$work/verify.out")"
      checked=$((checked + 1))
    done
  done
  unzip -q -o "$SG_ROOT/dist/spindrel-$version-$arch.zip" Spindrel.exe -d "$work/unsigned-$arch"
  for file in "$SG_ROOT/dist/spindrel-$version-$arch.msi" "$work/unsigned-$arch/Spindrel.exe"; do
    if osslsigncode extract-signature -in "$file" -out "$work/signature" >/dev/null 2>&1; then
      fail "the release made without a certificate has a signature in $file"
    fi
    rm -f "$work/signature"
  done
done
(cd "$work/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the signed files"

# One changed byte in the code of a signed program.
cp "$work/zip-x64/Spindrel.exe" "$work/tampered.exe"
offset=$(x86_64-w64-mingw32-objdump -h "$work/tampered.exe" | awk '$2 == ".text" { print $6; exit }')
printf '\xcc' | dd of="$work/tampered.exe" bs=1 seek=$((16#$offset + 64)) conv=notrunc status=none
if signed "$work/tampered.exe"; then fail "a signed program with a changed byte passes verification"; fi

if [ $failures -ne 0 ]; then
  echo "signing: $failures check(s) failed"
  exit 1
fi
echo "signing: all checks passed ($checked signatures verified)"
