#!/usr/bin/env bash
# The zsh completion parses, registers itself for tarvik both when compinit finds
# it on the fpath and when it is sourced, and completes subcommands, flags and
# flag values in an interactive zsh (driven through a pseudo-terminal).
#   zsh_completion_test.sh SCRIPT
set -uo pipefail
script=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

command -v zsh >/dev/null || { echo "zsh not installed; skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

out=$(zsh -n "$script" 2>&1) || fail "syntax: $out"
mkdir "$tmp/functions" "$tmp/work"
cp "$script" "$tmp/functions/_tarvik"

out=$(zsh -f -c "fpath=('$tmp/functions' \$fpath); autoload -Uz compinit; compinit -d '$tmp/dump'
  print -r -- \$_comps[tarvik]" 2>&1)
[[ $out == _tarvik ]] || fail "from the fpath: $out"
out=$(zsh -f -c "autoload -Uz compinit; compinit -D; source '$script'; print -r -- \$_comps[tarvik]" 2>&1)
[[ $out == _tarvik ]] || fail "sourced: $out"

zsh -f "$here/zsh_complete.zsh" "$tmp/functions" "$tmp/work" || failures=$((failures + 1))

((failures == 0)) || exit 1
echo "ok"
