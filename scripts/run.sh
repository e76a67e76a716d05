#!/usr/bin/env bash
# Sets up, builds and starts Quillmark; arguments are passed on (drawings to open).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec ./build/quillmark "$@"
