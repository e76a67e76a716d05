#!/usr/bin/env bash
# Runs every host fuzz target (or the ones named) for N seconds each, one after the
# other, and prints executions, coverage and findings per target. The working corpus
# grows in the sanitizer build folder, seeded from tests/fuzz/corpus, so long runs
# build on each other; findings land in build-sanitize/fuzz/findings/<target>/.
# Exits non-zero when any target found a crash, leak, hang or broken invariant.
# --jobs N runs N fuzzing processes per target over the same corpus (each picks up
# the others' new units as it goes); executions are their sum.
#
#   bash bench/fuzz/run.sh --seconds 600 [--jobs N] [target …]
set -uo pipefail
cd "$(dirname "$0")/../.."

seconds=60
jobs=1
targets=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --seconds=*) seconds=${1#*=}; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#*=}; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

build=${QUILLMARK_SANITIZE_BUILD:-build-sanitize}
if [ ! -d "$build/fuzz" ]; then
  echo "fuzz: no fuzz targets in $build (bash scripts/sanitize.sh builds them)" >&2
  exit 2
fi
if ((${#targets[@]} == 0)); then
  for binary in "$build"/fuzz/*_fuzz; do
    name=$(basename "$binary")
    targets+=("${name%_fuzz}")
  done
fi

dictionary_for() {
  case $1 in
    bridge_request|lan_request) echo tests/fuzz/dict/http.dict ;;
    *) echo tests/fuzz/dict/json.dict ;;
  esac
}

# Targets that save through the atomic replace fsync on every input; on disk that holds
# workspaces to 14–4,500 inputs a second as the disk is busy or not, on tmpfs ~3,000+
# steadily. Crash safety is proven elsewhere.
if [ -z "${QUILLMARK_FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  QUILLMARK_FUZZ_TMPDIR=/dev/shm
fi
[ -n "${QUILLMARK_FUZZ_TMPDIR:-}" ] && export TMPDIR=$QUILLMARK_FUZZ_TMPDIR

# ASan's default 256 MB quarantine makes each process fault in fresh pages for every
# freed block; a smaller one still holds far more than a single input frees, and cut
# the CPU per execution by about a fifth.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

printf '%-16s %12s %10s %8s %8s %9s\n' target executions exec/s cov ft findings
total_findings=0
for target in "${targets[@]}"; do
  binary=$build/fuzz/${target}_fuzz
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target $target" >&2
    total_findings=$((total_findings + 1))
    continue
  fi
  corpus=$build/fuzz/corpus/$target
  findings=$build/fuzz/findings/$target
  log=$build/fuzz/$target.log
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null
  before=$(find "$findings" -type f | wc -l)
  rm -f "$log" "$log".*
  pids=()
  for ((job = 1; job <= jobs; job++)); do
    job_log=$log
    ((jobs > 1)) && job_log=$log.$job
    "$binary" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -dict="$(dictionary_for "$target")" -artifact_prefix="$findings/" -print_final_stats=1 \
      >"$job_log" 2>&1 &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do
    wait "$pid" || status=$?
  done
  ((jobs > 1)) && cat "$log".* >"$log"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{ n += $1 } END { if (NR) print n }')
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | awk '{ n += $1 } END { if (NR) print n }')
  coverage=$(grep -o 'cov: [0-9]*' "$log" | cut -d' ' -f2 | sort -n | tail -1)
  features=$(grep -o 'ft: [0-9]*' "$log" | cut -d' ' -f2 | sort -n | tail -1)
  # A unit libFuzzer reports as slow may only have been starved by a loaded machine:
  # run alone, it is a finding only if it is still slow or fails.
  for slow in "$findings"/slow-unit-*; do
    [ -f "$slow" ] || continue
    if timeout 10 "$binary" "$slow" >/dev/null 2>&1; then
      mkdir -p "$build/fuzz/slow-under-load"
      mv "$slow" "$build/fuzz/slow-under-load/$target-$(basename "$slow")"
      echo "  $target: a unit was slow while fuzzing but quick alone (kept in $build/fuzz/slow-under-load/)" >&2
    fi
  done
  found=$(($(find "$findings" -type f | wc -l) - before))
  ((found < 0)) && found=0
  if ((status != 0 && found == 0)); then
    found=1 # died without leaving an artifact: still a finding
  fi
  printf '%-16s %12s %10s %8s %8s %9s\n' "$target" "${executions:-?}" "${speed:-?}" "${coverage:-?}" "${features:-?}" "$found"
  if ((found)); then
    total_findings=$((total_findings + found))
    echo "  see $log and $findings/" >&2
    grep -m3 -E 'ERROR: |invariant broken|runtime error' "$log" | sed 's/^/  /' >&2
  fi
done
echo "findings: $total_findings"
((total_findings == 0))
