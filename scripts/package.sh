#!/usr/bin/env bash
# Builds the Debian package: the program of the chosen build configuration,
# flashsvc, flashsim, the desktop entry and the manual pages.
#   scripts/package.sh                                   the delivered configuration
#   scripts/package.sh -DFLASH_CONFIG=zedad_factory_config -DFLASH_KEYS_FILE=$HOME/secret/keys.cmake
#   FLASH_PACKAGE_PRESET=default scripts/package.sh      package an existing build (CI)
# The last line printed is the path of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${FLASH_PACKAGE_PRESET:-package}"
scripts/setup.sh >&2
fresh=()
# Options given to one run must not stick to the next one.
[ "$preset" = package ] && fresh=(--fresh)
cmake --preset "$preset" "${fresh[@]}" "$@" >/dev/null
cmake --build --preset "$preset" -j2 >&2
dir="build/$preset"
rm -f "$dir"/packages/*.deb
(cd "$dir" && cpack -G DEB >&2)
ls "$dir"/packages/*.deb
