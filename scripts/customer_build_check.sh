#!/usr/bin/env bash
# Builds flashsvc as customers receive it, a customer configuration with
# release keys, and tries it as a technician would: it checks and plans
# signed files but does not sign them, and it runs customer configurations
# only. Then the same keys in a factory configuration: that build signs.
# Only flashsvc is built (in build/customer-check), not the whole program.
#   scripts/customer_build_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/customer-check
fail() { echo "customer_build_check: $*" >&2; exit 1; }
step() { echo "customer_build_check: $*"; }

# Keys of this check build only: it is never packaged or delivered. They
# differ from the development keys, so the build counts as a release build.
keys=(-DFLASH_FACTORY_KEY=0x2B4D -DFLASH_PRIVATE_KEY=QZXWV)
private_key=QZXWV

build() {
  step "building flashsvc of $1 with release keys"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLASH_BUILD_TESTS=OFF \
        -DFLASH_CONFIG="$1" "${keys[@]}" >/dev/null
  cmake --build "$dir" --target flashsvc -j2 >/dev/null
}

# expect STATUS COMMAND...: runs flashsvc, keeps its output in $out/$err.
expect() {
  local want="$1"
  shift
  set +e
  "$F" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  set -e
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
  [ "$status" -eq "$want" ] || fail "flashsvc $* exited $status, not $want: $err"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
F="$dir/app/flashsvc/flashsvc"
# Files the maker prepared with the release key, signed independently of the program.
mkdir "$work/delivered"
python3 tests/configs/make_zedad_examples.py "$private_key" "$work/delivered"
settings="$work/delivered/Ze-DAD Settings - example.json"

build zedad_customer_config
expect 0 --version
grep -qx "keys: release keys" <<<"$out" || fail "--version names no release keys: $out"
grep -qx "release: customer" <<<"$out" || fail "--version names no customer release: $out"
expect 0 --help
grep -q "^  sign " <<<"$out" && fail "--help offers sign"
grep -q "^  verify " <<<"$out" || fail "--help lacks verify"
grep -q "zedad_factory_config" <<<"$out" && fail "--help offers a factory configuration"

step "checking and planning the maker's files"
expect 0 verify "$work/delivered/"*.json
expect 0 load --dry-run "$work/delivered"
expect 0 --config zedad_customer_config load --dry-run "$work/delivered"

step "sign is refused and writes nothing"
cp "$settings" "$work/edited.json"
sed -i 's/"FLASH_DELAY": 10/"FLASH_DELAY": 11/' "$work/edited.json"
cp "$work/edited.json" "$work/edited.before"
listing="$(ls -a "$work")"
expect 2 sign "$work/edited.json"
[ "$err" = "ArgumentError: sign is not part of a customer build" ] || fail "sign said: $err"
cmp -s "$work/edited.json" "$work/edited.before" || fail "sign changed the file"
[ "$(ls -a "$work")" = "$listing" ] || fail "sign left files behind"
expect 1 verify "$work/edited.json"

step "factory configurations are refused"
expect 2 --config zedad_factory_config load --dry-run "$work/delivered"
[ "$err" = "ArgumentError: --config zedad_factory_config is a factory configuration, not part of a customer build" ] ||
  fail "--config zedad_factory_config said: $err"
[ -z "$out" ] || fail "a refused configuration planned: $out"

build zedad_factory_config
step "the factory build with the same keys signs"
expect 0 --version
grep -qx "release: factory" <<<"$out" || fail "--version names no factory release: $out"
expect 0 sign "$work/edited.json"
expect 0 verify "$work/edited.json"
expect 0 --config zedad_factory_config load --dry-run "$work/delivered"
step "ok"
