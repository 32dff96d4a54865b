#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and
# nothing that is already there. Safe to run again: when everything is present
# it only checks and returns, without root and without the network.
#
#   cmake, ninja-build          the build
#   g++-mingw-w64-*-win32       the cross compilers for x64 and x86
#   mingw-w64                   the rest of the mingw-w64 tool chain
#   googletest                  GoogleTest's source (/usr/src/googletest)
#   wine64, wine32:i386         Wine for the x64 and the x86 programs
#   bsdutils                    script: the pseudo-terminal of the console tests
#   tzdata                      the zone files that the time-zone tests run in
#   cppcheck                    the lint step of the test command
#   zip, unzip                  the release archives (release.sh) and their test
#   wixl, msitools              the installer packages (wixl, msibuild, msiinfo)
#   faketime                    the packages' summary times: the commit's
#   osslsigncode, openssl       signing (release.sh, when a certificate is
#                               given) and the release check's signing test
#
# Where the kernel refuses 32-bit programs it also makes the emulator folder
# of common.sh (SG_EMU_DIR) for the x86 build: see emulator() below.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(cmake ninja-build g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 mingw-w64
          googletest wine64 wine32:i386 bsdutils tzdata)
# The lint step.
packages+=(cppcheck)
# The release archives.
packages+=(zip unzip)
# The installer packages and signing.
packages+=(wixl msitools faketime osslsigncode openssl)

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]
}

need=()
for p in "${packages[@]}"; do
  installed "$p" || need+=("$p")
done

# Installs the missing packages (root).
packages_install() {
  # wine32 is a package of the i386 architecture.
  case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
    *" i386 "*) ;;
    *) dpkg --add-architecture i386 ;;
  esac
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  for p in "${need[@]}"; do
    if ! installed "$p"; then
      echo "setup: $p did not install" >&2
      exit 1
    fi
  done
  echo "setup: packages installed"
}

if [ ${#need[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${need[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${need[*]} ..."
  packages_install
fi


# The emulator folder for the x86 build, made where the kernel refuses 32-bit
# programs (nothing to do where it runs them, or when the folder is there):
#   bin/qemu-i386            user-mode emulator, static, from Debian's qemu-user
#                            of trixie (the qemu 7.2 of Debian 12 ignores
#                            MAP_FIXED_NOREPLACE: every Wine start then takes
#                            about a minute, and some programs crash)
#   lib/wine/wine            script: runs the copy of Wine's 32-bit loader
#                            under the emulator, as if started as itself
#   lib/wine/wine-i386       that copy (/usr/lib/wine/wine)
#   lib/wine/wine64          a copy of Wine's 64-bit loader
#   lib/wine/wineserver      -> Wine's wineserver
#   lib/<triplet>/wine, share/wine   -> Wine's library and data folders
# Wine's loaders find their libraries, and start every new process, through
# the folder they run from (/proc/self/exe, which is why they are copies, not
# links): a 32-bit child of either loader is started as lib/wine/wine and so
# stays under the same emulator. The package is fetched with apt-get's own
# options pointing at a private source list, list folder and cache, all in a
# temporary folder: the machine's apt sources and state, and binfmt_misc, are
# left as they are.
emulator() {
  local emu=$SG_EMU_DIR mirror=${SG_EMU_MIRROR:-http://deb.debian.org/debian}
  local tmp arch new triplet
  sg_kernel_runs_32bit && return 0
  if [ -x "$emu/lib/wine/wine" ] && [ -x "$SG_QEMU_I386" ]; then
    # Wine updated since: the loaders must match its libraries.
    cmp -s /usr/lib/wine/wine "$emu/lib/wine/wine-i386" || cp /usr/lib/wine/wine "$emu/lib/wine/wine-i386"
    cmp -s /usr/lib/wine/wine64 "$emu/lib/wine/wine64" || cp /usr/lib/wine/wine64 "$emu/lib/wine/wine64"
    return 0
  fi
  echo "setup: this kernel cannot run 32-bit programs; fetching qemu-i386 (Debian trixie's qemu-user) into $emu ..."
  # trixie's signing keys came to Debian 12's keyring in its update of 2025.
  if [ ! -f /usr/share/keyrings/debian-archive-trixie-stable.gpg ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "setup: Debian's archive keyring lacks trixie's keys; updating it needs root" >&2
      exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debian-archive-keyring >/dev/null
  fi
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/sg-emu.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" EXIT
  arch=$(dpkg --print-architecture)
  mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/deb"
  printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' \
    "$mirror" > "$tmp/sources.list"
  local apt=(apt-get -q -o Dir::Etc::sourcelist="$tmp/sources.list" -o Dir::Etc::sourceparts=-
             -o Dir::Etc::preferencesparts=- -o Dir::State::Lists="$tmp/lists"
             -o Dir::Cache="$tmp/cache" -o APT::Architectures="$arch")
  # apt hands downloads to its own user, who cannot enter a private folder.
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  if ! "${apt[@]}" update >"$tmp/log" 2>&1 ||
     ! (cd "$tmp/deb" && "${apt[@]}" download qemu-user) >>"$tmp/log" 2>&1; then
    cat "$tmp/log" >&2
    echo "setup: could not fetch qemu-user from $mirror (trixie)" >&2
    exit 1
  fi
  new=$emu.new
  rm -rf "$new"
  mkdir -p "$new/bin" "$new/lib/wine" "$new/share"
  dpkg-deb --fsys-tarfile "$tmp"/deb/qemu-user_*.deb | tar -x -O ./usr/bin/qemu-i386 > "$new/bin/qemu-i386"
  chmod 755 "$new/bin/qemu-i386"
  cp /usr/lib/wine/wine "$new/lib/wine/wine-i386"
  cp /usr/lib/wine/wine64 "$new/lib/wine/wine64"
  ln -s /usr/lib/wine/wineserver "$new/lib/wine/wineserver"
  for triplet in i386-linux-gnu x86_64-linux-gnu; do
    mkdir -p "$new/lib/$triplet"
    ln -s "/usr/lib/$triplet/wine" "$new/lib/$triplet/wine"
  done
  ln -s /usr/share/wine "$new/share/wine"
  cat > "$new/lib/wine/wine" <<'LOADER'
#!/bin/sh
# Wine's 32-bit loader under the emulator, named as this script: Wine starts
# every new 32-bit process by running this file again.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../../bin/qemu-i386" -0 "$here/wine" "$here/wine-i386" "$@"
LOADER
  chmod 755 "$new/lib/wine/wine"
  if ! "$new/lib/wine/wine" --version >/dev/null 2>"$tmp/log"; then
    cat "$tmp/log" >&2
    echo "setup: Wine's 32-bit loader does not start under $new/bin/qemu-i386" >&2
    exit 1
  fi
  rm -rf "$emu"
  mv "$new" "$emu"
  rm -rf "$tmp"
  trap - EXIT
  echo "setup: x86 runs under $("$SG_QEMU_I386" --version | head -1)"
}
emulator
