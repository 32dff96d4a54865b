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
set -euo pipefail

packages=(cmake ninja-build g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 mingw-w64
          googletest wine64 wine32:i386 bsdutils tzdata)
# The lint step.
packages+=(cppcheck)
# The release archives.
packages+=(zip unzip)

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]
}

need=()
for p in "${packages[@]}"; do
  installed "$p" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${need[*]}" >&2
  exit 1
fi

echo "setup: installing ${need[*]} ..."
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
echo "setup: done"
