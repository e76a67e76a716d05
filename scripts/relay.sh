#!/usr/bin/env bash
# Sets up, builds and runs the public presentation relay service with its viewer page;
# arguments are passed on (see `--help`), e.g. `bash scripts/relay.sh --port 8790`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec ./build/relay/quillmark-relay --web-root pages/dist-live "$@"
