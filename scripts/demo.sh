#!/usr/bin/env bash
# Installs what is missing, builds, and shows Spindrel under Wine.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$SG_ROOT/scripts/setup.sh"
sg_build
sg_wine_start
spindrel=$SG_BUILD/x64/bin/Spindrel.exe
echo "\$ Spindrel"
"$SG_WINE" "$spindrel" || true
echo
echo "\$ Spindrel \"*.txt\""
"$SG_WINE" "$spindrel" '"*.txt"' || echo "(exit code $?)"
