#!/bin/sh
# Builds and runs the file store benchmark; prints the figures beside their baselines.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build="$here/../../build-bench-files"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 files_bench >/dev/null
exec "$build/files_bench" "$@"
