#!/usr/bin/env bash
# Start-up time of the real binary: `tarvik --version` and `tarvik report --json`
# against the stand-in service, median over many runs with hyperfine.
#   bench/startup.sh [build-dir]     (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v hyperfine >/dev/null || TARVIK_BOOTSTRAP_EXTRA=hyperfine scripts/bootstrap
cmake --build "$build" --target tarvik tarvik-devservice >/dev/null

work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
"$build"/devservice/tarvik-devservice --port 0 --data "$work/data" >"$work/out" 2>/dev/null &
pid=$!
for _ in $(seq 1 100); do grep -q listening "$work/out" && break; sleep 0.1; done
export TARVIK_API_URL=$(sed -n 's/.*listening on //p' "$work/out")
export TARVIK_CONFIG_DIR=$work/config
tarvik=$PWD/$build/tarvik
"$tarvik" login --dev-email bench@example.com >/dev/null
token=$(sed -n 's/.*"token": "\(.*\)".*/\1/p' "$TARVIK_CONFIG_DIR/config.json")
session=$(curl -s -H "Authorization: Bearer $token" -d '{"mission_id":"m001","stack":"python"}' \
  "$TARVIK_API_URL/v1/sessions/start" | sed -n 's/.*"session_id":"\([^"]*\)".*/\1/p')
submission=$(curl -s -H "Authorization: Bearer $token" \
  -d "{\"session_id\":\"$session\",\"patch\":\"x\",\"solution_md\":\"# Solution\"}" \
  "$TARVIK_API_URL/v1/submissions" | sed -n 's/.*"submission_id":"\([^"]*\)".*/\1/p')

hyperfine -N --warmup 20 --runs 300 "$tarvik --version" "$tarvik report $submission --json"
