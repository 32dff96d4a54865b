#!/usr/bin/env bash
# Proof from the installer packages. Runs scripts/release.sh, then for each
# of dist/spindrel-<version>-x86.msi and -x64.msi, in a fresh Wine prefix
# with the stand-in mailer installed as Korvane Mailer records itself (its
# folder in the registry view of its bitness):
#
# - installs an older build of the same package (the same files under
#   version 0.0.1, made here with packaging/msi.sh) with msiexec /i ... /qn;
# - upgrades it with the release's package: the older product is gone
#   (its uninstall entry too), the release's is registered with its version,
#   and the installed files are byte for byte those of the zip of the same
#   architecture, in the Program Files of its bitness (x86: the 32-bit one);
# - runs the installed Spindrel.exe once: it finds the mailer through the
#   registry, hands it both files and moves them;
# - uninstalls with msiexec /x ... /qn: no file or folder of drive C: is left
#   that was not there before the first install (but the move records that
#   the run of Spindrel keeps for its account), and no registry entry names
#   the product or its codes.
# Exits non-zero when a check fails.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
# The release of dist/ as release.sh makes it by default: unsigned, in
# dist/, whatever the caller's environment holds.
unset SG_DIST SG_SIGN_CERT SG_SIGN_KEY SG_SIGN_PASS_FILE SG_SIGN_TIMESTAMP
source "$SG_ROOT/packaging/msi.sh"

bash "$SG_ROOT/scripts/release.sh" >/dev/null
sg_build pelmo >/dev/null
version=$(sg_release_version)
unset WINEPREFIX
work=$(mktemp -d "${TMPDIR:-/tmp}/sg-msi.XXXXXX")
failures=0
clean_up() { sg_wine_stop; rm -rf "$work"; }
trap clean_up EXIT
fail() { echo "FAIL ($arch): $*"; failures=$((failures + 1)); }

# Runs msiexec on a package in $work; its exit code in $code.
msiexec_run() {
  code=0
  "$SG_WINE" msiexec "$1" "Z:${2//\//\\}" /qn >"$work/msiexec.out" 2>&1 || code=$?
}

# The uninstall entry of a product code in the package's registry view;
# DisplayVersion on stdout, non-zero when there is none.
product_entry() {
  "$SG_WINE" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{$1}" \
    /v DisplayVersion "${view[@]}" 2>/dev/null | sed -n 's/.*DisplayVersion *REG_SZ *//p' | tr -d '\r' |
    grep . || return 1
}

# Every file and folder of drive C:, but Wine's own temporary folders, the
# folder of Windows Installer's cache (made by the first msiexec; a file in
# it still shows), and what the run of Spindrel keeps for its account (the
# records of its moves, in the local application data folder: the user's,
# which no uninstall of a per-machine package removes).
drive_listing() {
  (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 | LC_ALL=C sort |
     grep -v -i -E '/temp(/|$)|^\./windows/installer$|^\./users/[^/]*/AppData/Local/Spindrel(/Moves)?$')
}

# The package of an older version: the release's files with another
# CHANGES.txt, so that the upgrade's copy can be told from it.
older_package() {
  local stage=$work/older-$arch
  mkdir -p "$stage"
  unzip -q -o "$zip" -d "$stage"
  printf 'Spindrel 0.0.1\r\n' > "$stage/CHANGES.txt"
  rm -f "$stage/LICENSE"
  sg_msi "$arch" 0.0.1 older "$(date +%s)" "$stage" "$work/older-$arch.msi" ||
    fail "the older package could not be built"
}

# Installs the older package, then the release's over it.
install_and_upgrade() {
  local msi=$1 f
  older_package
  msiexec_run /i "$work/older-$arch.msi"
  [ "$code" -eq 0 ] || fail "the older package did not install: $code $(cat "$work/msiexec.out")"
  [ "$(product_entry "$old")" = 0.0.1 ] || fail "the older package is not registered"
  [ "$(cat "$installed/CHANGES.txt" 2>/dev/null)" = $'Spindrel 0.0.1\r' ] ||
    fail "the older package's files are not in $installed"

  msiexec_run /i "$msi"
  [ "$code" -eq 0 ] || fail "$(basename "$msi") did not install over the older one: $code $(cat "$work/msiexec.out")"
  ! product_entry "$old" >/dev/null || fail "the older product is still registered after the upgrade"
  [ "$(product_entry "$new")" = "$version" ] || fail "the release's product is not registered as $version"
  for f in $(unzip -Z1 "$zip"); do
    [ "$f" = LICENSE ] && continue
    cmp -s "$work/unpacked/$f" "$installed/$f" || fail "installed $f differs from the zip's"
  done
  [ ! -e "$other" ] || fail "files went to $other as well"
}

# Uninstalls the release's package and looks for what is left.
uninstall_and_look() {
  local msi=$1 word package
  msiexec_run /x "$msi"
  [ "$code" -eq 0 ] || fail "$(basename "$msi") did not uninstall: $code $(cat "$work/msiexec.out")"
  # The registry is written to the prefix's files when the server ends.
  "$SG_WINESERVER" -k 2>/dev/null || true
  "$SG_WINESERVER" -w 2>/dev/null || true
  drive_listing > "$work/after"
  diff "$work/before" "$work/after" > "$work/left" || fail "left on drive C: after /x:"$'\n'"$(cat "$work/left")"
  package=$(sg_msi_guid "spindrel package $upgrade $version $(git -C "$SG_ROOT" rev-parse HEAD 2>/dev/null || echo unknown)")
  for word in Spindrel "$upgrade" "$new" "$old" "$package"; do
    if grep -qiF -- "$word" "$WINEPREFIX"/*.reg; then
      fail "the registry still names $word after /x:"$'\n'"$(grep -iF -- "$word" "$WINEPREFIX"/*.reg | head -5)"
    fi
  done
}

check_package() {
  local msi=$1 drive old new
  sg_wine_start
  trap clean_up EXIT
  drive=$WINEPREFIX/drive_c
  installed=$drive/$dir/Spindrel
  other=$drive/$otherdir/Spindrel
  old=$(sg_msi_guid "spindrel product $upgrade 0.0.1")
  new=$(sg_msi_guid "spindrel product $upgrade $version")
  # The stand-in mailer, recorded as the mailer's installer records it.
  mkdir -p "$drive/Korvane Mailer"
  cp "$SG_BUILD/$arch/bin/pelmo.exe" "$drive/Korvane Mailer/"
  "$SG_WINE" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane Mailer' \
    /v InstallLocation /d 'C:\Korvane Mailer' /f "${view[@]}" >/dev/null 2>&1 ||
    fail "the mailer's folder could not be recorded"
  drive_listing > "$work/before"
  install_and_upgrade "$msi"
  run_installed
  rm -rf "$drive/Mail"
  uninstall_and_look "$msi"
  sg_wine_stop
}

# One run of the installed Spindrel from C:\Mail over two orders.
run_installed() {
  local mail=$drive/Mail out
  mkdir -p "$mail/Outbox" "$mail/Sent"
  printf 'Order 1001\r\n' > "$mail/Outbox/order 1001.txt"
  printf 'Order 1002\r\n' > "$mail/Outbox/order 1002.txt"
  printf '@echo off\r\n"%s\\Spindrel.exe" "C:\\Mail\\Outbox\\*.txt" Newsletter.kpj /attach /move"C:\\Mail\\Sent"\r\nexit %%ERRORLEVEL%%\r\n' \
    "$windir" > "$mail/run.bat"
  code=0
  (cd "$mail" && PELMO_LOG='C:\Mail\pelmo.log' "$SG_WINE" cmd /c 'C:\Mail\run.bat' > "$work/out" 2>/dev/null) || code=$?
  out=$(tr -d '\r' < "$work/out")
  [ "$code" -eq 0 ] || fail "the installed Spindrel.exe ended with $code:"$'\n'"$out"
  for f in "order 1001.txt" "order 1002.txt"; do
    grep -qF "/attach\"C:\\Mail\\Outbox\\$f\"" "$mail/pelmo.log" 2>/dev/null ||
      fail "the installed Spindrel.exe did not hand $f to the mailer:"$'\n'"$out"
    [ -f "$mail/Sent/$f" ] && [ ! -e "$mail/Outbox/$f" ] || fail "the installed Spindrel.exe did not move $f"
  done
  grep -q '^CMD: C:\\KORV[^\\ ]*\\pelmo.exe "Newsletter.kpj"' <<<"$out" ||
    fail "the installed Spindrel.exe did not find the mailer through the registry:"$'\n'"$out"
}

for arch in x86 x64; do
  msi=$SG_ROOT/dist/spindrel-$version-$arch.msi
  zip=$SG_ROOT/dist/spindrel-$version-$arch.zip
  echo "== from the package, $arch: $(basename "$msi")"
  case $arch in
    x86) view=(/reg:32) upgrade=$SG_MSI_UPGRADE_x86 dir='Program Files (x86)' otherdir='Program Files' ;;
    x64) view=(/reg:64) upgrade=$SG_MSI_UPGRADE_x64 dir='Program Files' otherdir='Program Files (x86)' ;;
  esac
  windir="C:\\$dir\\Spindrel"
  rm -rf "$work/unpacked"
  unzip -q "$zip" -d "$work/unpacked"
  if [ "$arch" = x86 ] && [ ! -x "$SG_WINE32" ]; then
    fail "no 32-bit Wine loader at $SG_WINE32 (scripts/setup.sh makes it)"
    continue
  fi
  check_package "$msi"
done
if [ $failures -ne 0 ]; then
  echo "from the packages: $failures check(s) failed"
  exit 1
fi
echo "from the packages: all checks passed"
