#!/usr/bin/env bash
# Installs what is missing, builds, starts the showcase server on 127.0.0.1 and runs velnorzui,
# handing it the arguments given here (a screen to open at start).
# The server stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DVELNORZUI_BUILD_TESTS=OFF -DVELNORZUI_BUILD_BENCHMARKS=OFF

port=${VELNORZUI_SHOWCASE_PORT:-8642}
server_log=$(mktemp)
build/velnorzui-showcase --port "$port" >"$server_log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$server_log"' EXIT

export VELNORZUI_SHOWCASE_URL=${VELNORZUI_SHOWCASE_URL:-http://127.0.0.1:$port}
status=0
build/velnorzui "$@" || status=$?
# The program ends with 1 after a normal close of its window.
[ "$status" -eq 1 ] && exit 0
exit "$status"
