#!/usr/bin/env bash
# The end-to-end suite: the real application under Xvfb with a window manager and a
# private D-Bus session. Screenshots go to tests/e2e/artifacts.
set -uo pipefail
cd "$(dirname "$0")/.."
files=("${@:-tests/e2e/*.test.mjs}")
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
  openbox >/dev/null 2>&1 &
  sleep 0.5
  node --test --test-concurrency=1 --test-timeout=300000 "$@"
' e2e ${files[@]}
