#!/usr/bin/env bash
# Builds the sanitizer folder: the core libraries, the host tests and the fuzz targets
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer (no GTK shell). Run its
# tests with `ctest --test-dir build-sanitize`, the fuzzers with bench/fuzz/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUILLMARK_SANITIZE_BUILD:-build-sanitize}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables: the usual sanitizer trade, quick to build, readable stacks.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DQUILLMARK_SANITIZE=ON -DQUILLMARK_BUILD_SHELL=OFF >/dev/null
ninja -C "$build" -j"$(nproc)"
