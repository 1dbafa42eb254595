#!/usr/bin/env bash
# Checks a Debian package the way a user meets it: its contents and
# dependencies, `apt install ./package.deb`, the installed programs run from
# their installed paths (flashsvc talking to flashsim, the program started
# by its desktop entry's command on a virtual display), then removal.
# Needs root or sudo: it installs the package on this machine and removes it.
#   scripts/package_check.sh build/package/packages/flash-service-*.deb
set -euo pipefail
deb="$(realpath "${1:?usage: scripts/package_check.sh PACKAGE.deb}")"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
fail() { echo "package_check: $*" >&2; exit 1; }
step() { echo "package_check: $*"; }

# Several checkouts on one machine must not install and remove at once.
exec 9>/tmp/flash-service-package.lock
flock 9

name="$(dpkg-deb -f "$deb" Package)"
step "package $name $(dpkg-deb -f "$deb" Version)"
# The path is what follows the five columns of mode, owner, size, date and time.
contents="$(dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//')"
for path in ./usr/bin/service_software ./usr/bin/flashsvc ./usr/bin/flashsim \
            "./usr/share/applications/$name.desktop" ./usr/share/icons/hicolor/scalable/apps/flash-service.svg \
            ./usr/share/man/man1/service_software.1.gz ./usr/share/man/man1/flashsvc.1.gz \
            ./usr/share/man/man1/flashsim.1.gz "./usr/share/doc/$name/copyright" \
            "./usr/share/doc/$name/examples/zedad/Ze-DAD Settings - example.json" \
            "./usr/share/doc/$name/examples/rize2/Ri-ZE FT - example.json"; do
  grep -qxF "$path" <<<"$contents" || fail "$path is missing from the package"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libqt6widgets6 libqt6serialport6 qt6-qpa-plugins; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

step "installing"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq --purge "$name" >/dev/null 2>&1 || true' EXIT

[ "$(command -v flashsvc)" = /usr/bin/flashsvc ] || fail "flashsvc is not found on PATH"
# Each output is taken whole before it is searched: with pipefail, `prog |
# grep -q` fails whenever grep stops reading before prog has written its last
# block (SIGPIPE), which depends on timing once the output passes 4 KiB.
help="$(/usr/bin/flashsvc --help)" || fail "flashsvc --help ended with status $?"
grep -q "usage" <<<"$help" || fail "flashsvc --help shows no usage"
version="$(/usr/bin/service_software --version)" || fail "service_software --version ended with status $?"
grep -q "^configuration: " <<<"$version" || fail "service_software --version: $version"
for page in service_software flashsvc flashsim; do
  manual="$(zcat "/usr/share/man/man1/$page.1.gz")" || fail "manual page of $page cannot be read"
  grep -q "^\.TH" <<<"$manual" || fail "manual page of $page has no title"
done
manual="$(zcat /usr/share/man/man1/flashsvc.1.gz)"
for section in "EXIT STATUS" "EXAMPLES"; do
  grep -q "^\.SH \"\?$section" <<<"$manual" || fail "flashsvc's manual page lacks $section"
done

step "flashsvc against flashsim"
work="$(mktemp -d)"
/usr/bin/flashsim --kind zedad --link "$work/tty" --quiet >"$work/flashsim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
sw_id="$(/usr/bin/flashsvc --port "$work/tty" --timeout 0.5 read 263 1)" || fail "flashsvc read: $sw_id"
kill "$sim"
wait "$sim" || fail "flashsim did not stop cleanly: $(cat "$work/flashsim.out")"
[ "$sw_id" = "[1224]" ] || fail "flashsvc read $sw_id from flashsim"

desktop="/usr/share/applications/$name.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
step "starting \"$exec_line\" from the desktop entry on a virtual display"
set +e
(cd "$work" && HOME="$work" xvfb-run -a timeout 5 $exec_line >"$work/program.out" 2>&1)
status=$?
set -e
# Still running after 5 s (killed by timeout, 124): the window came up.
[ "$status" -eq 124 ] || fail "the program ended with status $status: $(cat "$work/program.out")"
rm -rf "$work"

step "removing"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq --purge "$name" >/dev/null
trap - EXIT
[ ! -e /usr/bin/service_software ] || fail "service_software is still installed"
step "ok"
