#!/usr/bin/env bash
# Does all the set-up on a fresh machine, builds, starts the device simulator
# on a pseudo-terminal and starts the service tool with that port offered.
#   scripts/run.sh                          the delivered build against a simulated Ze-DAD
#   scripts/run.sh --config NAME            build configuration NAME (e.g. rize2_factory_config)
#                                           in its own build folder, against a simulator of its kind
#   scripts/run.sh [--config NAME] --port /dev/ttyUSB0   against real hardware (no simulator)
# The simulator's port is /tmp/flashsim-KIND (FLASHSIM_LINK), its memory
# ~/.flashsim-KIND.state (FLASHSIM_STATE); run.sh refuses to start a second
# simulator on a port one already serves.
set -euo pipefail
cd "$(dirname "$0")/.."
config=""
port=""
while [ $# -gt 0 ]; do
  case "$1" in
    --config) config="${2:?--config needs a configuration name}"; shift 2 ;;
    --port) port="${2:?--port needs a serial port}"; shift 2 ;;
    *) echo "run.sh: unknown argument $1 (use --config NAME, --port PORT)" >&2; exit 2 ;;
  esac
done
scripts/setup.sh
if [ -z "$config" ]; then
  scripts/build.sh default
  bin=build/default/app
  kind=zedad
else
  # One build folder per configuration; the programs only, no tests.
  dir="build/config-$config"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLASH_CONFIG="$config" \
        -DFLASH_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j2 --target service_software flashsim flashsvc
  bin="$dir/app"
  kind="${config%%_*}"  # zedad_customer_config -> zedad, rize2_factory_config -> rize2
fi
if [ -n "$port" ]; then
  exec "$bin/service_software/service_software" --port-hint "$port"
fi
link="${FLASHSIM_LINK:-/tmp/flashsim-$kind}"
state="${FLASHSIM_STATE:-$HOME/.flashsim-$kind.state}"
# A link to a live pseudo-terminal: a simulator started earlier still serves
# it. Taking it over would leave that one running unseen, both keeping the
# same state file.
if [ -L "$link" ] && [ -c "$(readlink "$link")" ]; then
  echo "run.sh: a simulator already serves $link (on $(readlink "$link"))." >&2
  echo "run.sh: stop it first, or give this one its own port and memory (FLASHSIM_LINK, FLASHSIM_STATE)." >&2
  exit 1
fi
"$bin/flashsim/flashsim" --quiet --kind "$kind" --link "$link" --state "$state" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$bin/service_software/service_software" --port-hint "$link"
