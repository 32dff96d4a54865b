#!/usr/bin/env bash
# Proof that a release can be checked against its commit: runs
# scripts/release.sh here, checks dist/SHA256SUMS (it names exactly the two
# archives and the two packages of the version, and sha256sum -c accepts
# them), then builds the release a second time in a clone of this work tree
# in another folder (its own build folder, only the three programs) and
# requires the same bytes in every file of dist/.
#
# The clone is of the current commit with the work tree's changes on top
# (changed, removed and new files that git does not ignore), so that a
# release made before the commit compares like one made after it.
# Exits non-zero when a check fails.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
# The release of dist/ as release.sh makes it by default: unsigned, in
# dist/, whatever the caller's environment holds.
unset SG_DIST SG_SIGN_CERT SG_SIGN_KEY SG_SIGN_PASS_FILE SG_SIGN_TIMESTAMP

bash "$SG_ROOT/scripts/release.sh" >/dev/null
version=$(sg_release_version)
dist=$SG_ROOT/dist
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

names=("spindrel-$version-x86.zip" "spindrel-$version-x86.msi"
       "spindrel-$version-x64.zip" "spindrel-$version-x64.msi")
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | tr '\n' ' ')
[ "$listed" = "${names[*]} " ] || fail "SHA256SUMS names: $listed (expected: ${names[*]})"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS fails in dist/"
# A checksum that cannot fail proves nothing: one changed byte must show.
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tampered"
cp "$dist"/* "$work/tampered/"
printf 'X' | dd of="$work/tampered/${names[3]}" bs=1 seek=4096 conv=notrunc status=none
if (cd "$work/tampered" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1); then
  fail "sha256sum -c accepts a package with a changed byte"
fi

# The second build: another folder, another depth, the same sources.
clone=$work/second/clone-of-$(basename "$SG_ROOT")
git clone -q --no-hardlinks "$SG_ROOT" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$SG_ROOT" rev-parse HEAD)"
git -C "$SG_ROOT" diff HEAD --binary > "$work/changes.diff"
[ -s "$work/changes.diff" ] && git -C "$clone" apply "$work/changes.diff"
(cd "$SG_ROOT" && git ls-files -z --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$clone"
started=$SECONDS
# Its own build folder: nothing of this one's reaches it. The release runs
# no Windows program, but its setup would fetch the x86 emulator afresh for
# a clone where the kernel refuses 32-bit programs: it is pointed at ours.
if ! SG_BUILD="$clone/build" SG_EMU_DIR="$SG_EMU_DIR" bash "$clone/scripts/release.sh" \
     > "$work/second.log" 2>&1; then
  cat "$work/second.log"
  fail "the second release build failed"
fi
for f in "${names[@]}" SHA256SUMS; do
  if [ ! -f "$clone/dist/$f" ]; then
    fail "the second build made no $f"
  elif ! cmp -s "$dist/$f" "$clone/dist/$f"; then
    fail "$f differs between the two builds ($(cmp "$dist/$f" "$clone/dist/$f" | sed 's/.*: //'))"
  fi
done
echo "   second build in $((SECONDS - started)) s, in $clone"
if [ $failures -ne 0 ]; then
  echo "identical rebuild and checksums: $failures check(s) failed"
  exit 1
fi
echo "identical rebuild and checksums: all checks passed (${names[*]}, SHA256SUMS)"
