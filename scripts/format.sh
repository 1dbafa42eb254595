#!/usr/bin/env bash
# Lays out every C++ file the repository tracks with .clang-format.
#   scripts/format.sh            format the files in place
#   scripts/format.sh --check    change nothing; list the files that differ
#                                and exit 1 when there are any
# Exit 77 when it cannot check: no clang-format, a clang-format other than
# the one the tree is laid out with (each version lays out a little
# differently), or not a git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

# The clang-format major version the tree is laid out with (Debian 12's).
expected_major=14

check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "format: $formatter not found (Debian: apt-get install clang-format)" >&2
  exit 77
fi
version="$("$formatter" --version)"
major="$(sed -n 's/.*clang-format version \([0-9]*\).*/\1/p' <<<"$version")"
if [[ "$major" != "$expected_major" ]]; then
  echo "format: the tree is laid out with clang-format $expected_major, this is: $version" >&2
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format: not a git checkout, so no list of tracked files" >&2
  exit 77
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.cc' '*.hpp')
if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
  exit 0
fi

# Two at a time: the file names of those that differ.
mapfile -t differ < <(printf '%s\0' "${files[@]}" | xargs -0 -n 25 -P 2 bash -c '
  for f; do "$0" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$formatter" | sort)
if ((${#differ[@]})); then
  printf 'format: not laid out as .clang-format says: %s\n' "${differ[@]}" >&2
  echo "format: scripts/format.sh lays them out" >&2
  exit 1
fi
echo "format: ${#files[@]} files laid out as .clang-format says"
