#!/usr/bin/env bash
# For development: builds only the named targets (both architectures) and runs
# the x64 tests whose names match a pattern, in a private Wine prefix, and
# always the build rules (test build_rules: Spindrel and sg_core.h without
# <windows.h>).
#   SG_BUILD=build-mine bash scripts/dev-test.sh 'string_test' string_test
set -euo pipefail
source "$(dirname "$0")/common.sh"
pattern=$1; shift
sg_build "$@"
sg_wine_start
sg_ctest --test-dir "$SG_BUILD/x64" --output-on-failure --no-tests=error -j 4 -R "($pattern)|^build_rules\$"
