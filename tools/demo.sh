#!/usr/bin/env bash
# The demo: the scripted transaction server on 127.0.0.1:19976 and a cashier-style client.
set -euo pipefail
build="$1"
export QOV_ROOT="${QOV_ROOT:-$build/demo/root}"
mkdir -p "$QOV_ROOT" "$build/demo"
"$build/qov_host" --port 19976 &
host=$!
trap 'kill $host 2>/dev/null || true' EXIT
sleep 0.5
echo "demo: one voucher inquiry through QOVDLL.so"
"$build/qov_cashier_demo" 127.0.0.1 19976 || true
echo "demo: the library's log is in $HOME/Log/"
