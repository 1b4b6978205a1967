#!/usr/bin/env bash
# The manual page formats without a single groff warning, and it documents each
# subcommand and every flag that subcommand accepts, as the built tarvik lists them.
#   manpage_test.sh PAGE TARVIK-BINARY
set -euo pipefail
page=$1 tarvik=$2

command -v groff >/dev/null || { echo "groff not installed; skipped"; exit 77; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "groff warnings: $warnings"

# The source spells a flag with escaped hyphens, as in \-\-dev\-email.
roff_flag() {
  local flag="--$1"
  echo "${flag//-/\\-}"
}

subcommands=$("$tarvik" help | sed -n 's/^  tarvik \([a-z]*\).*/\1/p')
[[ $(wc -l <<<"$subcommands") -eq 8 ]] || fail "usage lists: $subcommands"
for subcommand in $subcommands; do
  grep -qx ".SS $subcommand" "$page" || fail "no section for $subcommand"
  flags=$("$tarvik" "$subcommand" -h 2>&1 | sed -n 's/^  -\([a-z-]*\).*/\1/p' || true)
  [[ -n $flags ]] || fail "$subcommand -h lists no flags"
  for flag in $flags; do
    grep -qF -- "$(roff_flag "$flag")" "$page" || fail "--$flag of $subcommand is not documented"
  done
done
echo "ok"
