#!/usr/bin/env bash
# cmake --install puts each file where users and shells look for it, splits the
# client from the stand-in service by component, and the installed service finds
# its sample missions wherever the installed tree is moved.
#   install_test.sh BUILD-DIR ZSH-COMPLETION-DIR
set -euo pipefail
build=$1 zshdir=$2

tmp=$(mktemp -d)
service=""
cleanup() {
  [[ -n $service ]] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$tmp/full" >/dev/null
for file in bin/tarvik bin/tarvik-devservice share/man/man1/tarvik.1 \
  share/bash-completion/completions/tarvik "$zshdir/_tarvik" \
  share/fish/vendor_completions.d/tarvik.fish share/tarvik/missions/m001/mission.json; do
  [[ -f $tmp/full/$file ]] || fail "$file is not installed"
done
[[ -x $tmp/full/bin/tarvik && -x $tmp/full/bin/tarvik-devservice ]] || fail "binaries not executable"
version=$("$tmp/full/bin/tarvik" --version)
[[ $version == "tarvik 0.3.1" ]] || fail "installed tarvik --version printed: $version"

# The client's component leaves the stand-in service out.
cmake --install "$build" --prefix "$tmp/client" --component tarvik >/dev/null
[[ -f $tmp/client/bin/tarvik && -f $tmp/client/share/man/man1/tarvik.1 ]] ||
  fail "component tarvik lacks the client"
[[ ! -e $tmp/client/bin/tarvik-devservice && ! -e $tmp/client/share/tarvik ]] ||
  fail "component tarvik holds the stand-in service"

# Moved elsewhere, the service still serves the installed missions.
mv "$tmp/full" "$tmp/moved"
"$tmp/moved/bin/tarvik-devservice" --port 0 --data "$tmp/data" >"$tmp/out" 2>"$tmp/err" &
service=$!
for _ in $(seq 100); do
  grep -q "listening on" "$tmp/out" && break
  kill -0 "$service" 2>/dev/null || fail "the service ended: $(cat "$tmp/err")"
  sleep 0.1
done
grep -q "listening on" "$tmp/out" || fail "the service did not start: $(cat "$tmp/err")"
grep -qF "missions from $tmp/moved/share/tarvik/missions" "$tmp/err" ||
  fail "the service did not use the installed missions: $(cat "$tmp/err")"
echo "ok"
