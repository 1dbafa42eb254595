#!/usr/bin/env bash
# Does all the set-up on a fresh machine, builds and runs the whole test suite.
#   scripts/test.sh [preset]      preset: default (the default), asan, or tsan (the
#                                 device session, the link and the production
#                                 line under ThreadSanitizer)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh
scripts/build.sh "$preset"
ctest --preset "$preset"
