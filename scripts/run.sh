#!/usr/bin/env bash
# Does all the set-up on a fresh machine, builds, starts the device simulator
# on a pseudo-terminal and starts the service tool with that port offered.
#   scripts/run.sh                  against the simulator (default)
#   scripts/run.sh --port /dev/ttyUSB0   against real hardware (no simulator)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
bin=build/default/app
if [ "${1:-}" = "--port" ] && [ -n "${2:-}" ]; then
  exec "$bin/service_software/service_software" --port-hint "$2"
fi
link="${FLASHSIM_LINK:-/tmp/flashsim-zedad}"
state="${FLASHSIM_STATE:-$HOME/.flashsim-zedad.state}"
"$bin/flashsim/flashsim" --kind zedad --link "$link" --state "$state" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$bin/service_software/service_software" --port-hint "$link"
