#!/usr/bin/env bash
# Sets up, builds and runs every test: host (CTest), pages (Vitest in Node and
# Chromium), the MCP client test, the end-to-end suite in the real application under
# Xvfb, then the host tests again under ASan + UBSan and a short run of every fuzz
# target. Runs every suite, then fails if any failed. The Debian package test installs
# into a Debian 12 root made offline from packages set-up downloaded; it needs root.
# Long fuzz runs (bench/fuzz/run.sh) run on purpose.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --with-package-test || exit 1

failed=()
started=$SECONDS
# CI keeps only the end of the output, so a failed suite's failing lines are printed
# again at the very end.
failure_digest=$(mktemp)
suite() {
  local name=$1
  shift
  echo "=== $name (at $((SECONDS - started)) s)"
  local log
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  if ((PIPESTATUS[0] != 0)); then
    failed+=("$name")
    {
      echo "--- $name: failing lines"
      grep -E 'FAIL|✗|×|[Ff]ailed|Error|not ok|Assertion|^ +error:' "$log" | grep -v -E '^\s*$|dbus-daemon|WARNING \*\*' | head -60
      echo "--- $name: last lines"
      tail -25 "$log"
    } >> "$failure_digest"
  fi
  rm -f "$log"
}

suite host ctest --test-dir build --output-on-failure -j2
suite pages bash -c 'cd pages && npx vitest run'
for folder in tests/*/; do
  if [ -f "$folder/package.json" ] && grep -q '"test"' "$folder/package.json"; then
    suite "$(basename "$folder")" bash -c "cd '$folder' && npm test --silent"
  fi
done
suite e2e bash scripts/e2e.sh
# The package test is mostly unpacking and waiting on dpkg, so it runs beside the
# sanitizer compile and the fuzzers rather than after them (it needs none of their
# output, and they are not timing-sensitive as the end-to-end suite is).
package_log=$(mktemp)
package_pid=
if [ "$(id -u)" -eq 0 ]; then
  echo "=== package (at $((SECONDS - started)) s, beside the suites below; its output follows them)"
  bash tests/package/install_test.sh > "$package_log" 2>&1 &
  package_pid=$!
else
  echo "=== package: skipped, it needs root (namespaces, chroot, mounts)"
fi
# Last: the sanitizer build is a second compile of the core, and the suites above need
# none of it.
suite sanitize bash -c 'bash scripts/sanitize.sh && ctest --test-dir build-sanitize --output-on-failure -j2'
suite fuzz bash bench/fuzz/run.sh --seconds 20
if [ -n "$package_pid" ]; then
  package_status=0
  wait "$package_pid" || package_status=$?
  echo "=== package output (finished by $((SECONDS - started)) s)"
  cat "$package_log"
  ((package_status == 0)) || failed+=(package)
fi
rm -f "$package_log"

if ((${#failed[@]})); then
  cat "$failure_digest"
  rm -f "$failure_digest"
  echo "FAILED suites: ${failed[*]} (after $((SECONDS - started)) s)"
  exit 1
fi
rm -f "$failure_digest"
echo "all suites passed (after $((SECONDS - started)) s)"
