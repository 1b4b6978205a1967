#!/usr/bin/env bash
# The bash completion registers for tarvik and completes subcommands, flags and
# flag values as a user's <TAB> would; its subcommands and flags are those the
# built tarvik lists in its usage and -h output.
#   bash_completion_test.sh SCRIPT TARVIK-BINARY
set -uo pipefail
script=$(realpath "$1") tarvik=$(realpath "$2")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: sourcing $script" >&2; exit 1; }
registered=$(complete -p tarvik 2>&1)
[[ $registered == "complete -F _tarvik tarvik" ]] || fail "registration: $registered"

# The sorted candidates, one a line, for the words of a command line whose last
# word is being completed (words already split as bash would).
candidates() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tarvik
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect "WANTED, one a line" WORD...
expect() {
  local wanted=$1
  shift
  local got
  got=$(candidates "$@")
  [[ $got == "$wanted" ]] || fail "tarvik ${*:2}<TAB>: got [${got//$'\n'/ }], want [${wanted//$'\n'/ }]"
}
lines() { (($# == 0)) || printf '%s\n' "$@" | LC_ALL=C sort; }

cd "$tmp" || exit 1
mkdir -p "mission dir" missions
touch notes.jsonl

expect "$(lines start)" tarvik st
expect "$(lines submit)" tarvik su
expect "$(lines --skin)" tarvik start --sk
expect "$(lines --skin)" tarvik start m001 --stack python --sk
expect "$(lines enterprise story)" tarvik start --skin ""
expect "$(lines story)" tarvik start m001 --skin s
expect "$(lines java-spring python)" tarvik start --stack ""
expect "$(lines beginner intermediate advanced)" tarvik start --level ""
expect "$(lines practice benchmark)" tarvik start --mode ""
expect "$(lines 1 2 3)" tarvik hint --level ""
expect "$(lines "mission dir" missions)" tarvik submit --dir ""
expect "$(lines missions)" tarvik brief -dir missions
expect "$(lines "mission dir" missions notes.jsonl)" tarvik submit --transcript ""
expect "$(lines notes.jsonl)" tarvik submit --dir . --transcript n
# --flag=value, split at "=" (the default word breaks) and whole.
expect "$(lines enterprise story)" tarvik start --skin = ""
expect "$(lines story)" tarvik start --skin = s
expect "$(lines enterprise story)" tarvik start --skin =
expect "$(lines --skin=story)" tarvik start --skin=s
expect "" tarvik report --json = t
expect "" tarvik report --json=-
# Free-text values, positionals and whatever follows "--" get nothing.
expect "" tarvik login --token ""
expect "$(lines product_owner)" tarvik ask --role ""
expect "" tarvik report ""
expect "" tarvik start -- --sk
expect "" tarvik nosuch --
# A boolean flag takes no value: the next word is a new flag.
expect "$(lines --json)" tarvik report --json --j

# Subcommands and flags as the binary lists them.
subcommands=$("$tarvik" help | sed -n 's/^  tarvik \([a-z]*\).*/\1/p' | LC_ALL=C sort)
[[ -n $subcommands ]] || fail "no subcommands in the usage text"
expect "$subcommands" tarvik ""
for subcommand in $subcommands; do
  flags=$("$tarvik" "$subcommand" -h 2>&1 | sed -n 's/^  -\([a-z-]*\).*/--\1/p' | LC_ALL=C sort)
  expect "$flags" tarvik "$subcommand" -
done

((failures == 0)) || exit 1
echo "ok"
