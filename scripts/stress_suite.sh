#!/usr/bin/env bash
# Runs the built suite several times in a row at a high ctest parallelism while busy processes
# load every core beside it, and prints each run's time, the load and the failed tests. A test
# that passes only on an idle machine fails here.
#
#   scripts/stress_suite.sh [ctest arguments]     e.g. scripts/stress_suite.sh -L quick
#
# KORLAN_STRESS_RUNS (3), KORLAN_STRESS_JOBS (16) and KORLAN_STRESS_LOAD (8, the busy processes)
# change the defaults; KORLAN_BUILD_DIR names the build folder (build/). The suite must be
# built. The exit status is 0 only when every run passed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KORLAN_BUILD_DIR:-$here/build}
runs=${KORLAN_STRESS_RUNS:-3}
jobs=${KORLAN_STRESS_JOBS:-16}
load=${KORLAN_STRESS_LOAD:-8}

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no built suite in $build: run ./scripts/build.sh first" >&2
  exit 2
fi

busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
for ((i = 0; i < load; ++i)); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done

echo "stress: $runs runs of ctest -j$jobs $* beside $load busy processes on $(nproc) cores"
failedRuns=0
summary=()
cd "$build"
for ((run = 1; run <= runs; ++run)); do
  log=$(mktemp)
  start=$(date +%s)
  status=0
  ctest -j "$jobs" --output-on-failure "$@" >"$log" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  read -r load1 load5 _ </proc/loadavg
  result=$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest ended with status $status")
  line="run $run: ${seconds}s, load $load1 (5 min $load5): $result"
  echo "$line"
  summary+=("$line")
  if [ "$status" -ne 0 ]; then
    failedRuns=$((failedRuns + 1))
    sed -n '/The following tests FAILED:/,$p' "$log"
  fi
  rm -f "$log"
done
stop_busy

echo "stress summary:"
printf '  %s\n' "${summary[@]}"
if [ "$failedRuns" -ne 0 ]; then
  echo "stress: $failedRuns of $runs runs failed"
  exit 1
fi
echo "stress: all $runs runs passed"
