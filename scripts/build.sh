#!/usr/bin/env bash
# Configures and builds one CMake preset (default: "default") with two jobs.
#   scripts/build.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2
