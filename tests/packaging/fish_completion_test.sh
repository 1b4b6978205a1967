#!/usr/bin/env bash
# The fish completion loads and completes subcommands, flags and flag values.
#   fish_completion_test.sh SCRIPT
set -uo pipefail
script=$(realpath "$1")

command -v fish >/dev/null || { echo "fish not installed; skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

loaded=$(fish --no-config -c "source '$script'" 2>&1) || fail "loading: $loaded"
[[ -z $loaded ]] || fail "loading printed: $loaded"

# expect "WANTED, one a line" COMMAND-LINE: the sorted candidates fish offers for
# the end of the line, without their descriptions.
expect() {
  local got
  got=$(cd "$tmp" && fish --no-config -c "source '$script'; complete -C '$2'" 2>&1 | cut -f1 |
    LC_ALL=C sort)
  [[ $got == "$1" ]] || fail "$2<TAB>: got [${got//$'\n'/ }], want [${1//$'\n'/ }]"
}
lines() { (($# == 0)) || printf '%s\n' "$@" | LC_ALL=C sort; }

mkdir -p "$tmp/missions"
touch "$tmp/notes.jsonl"

expect "$(lines ask brief debrief hint login report start submit)" "tarvik "
expect "$(lines start)" "tarvik st"
expect "$(lines --skin)" "tarvik start --sk"
expect "$(lines enterprise story)" "tarvik start --skin "
expect "$(lines --skin=enterprise --skin=story)" "tarvik start --skin="
expect "$(lines java-spring python)" "tarvik start m001 --stack "
expect "$(lines 1 2 3)" "tarvik hint --level "
expect "$(lines missions/)" "tarvik submit --dir "
expect "$(lines missions/ notes.jsonl)" "tarvik submit --transcript "
expect "$(lines --json)" "tarvik report --j"
expect "" "tarvik report "

((failures == 0)) || exit 1
echo "ok"
