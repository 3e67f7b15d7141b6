#!/usr/bin/env bash
# Usage: fuzz.sh <seconds> [subsystem]
# Runs the fuzzers side by side, each from its corpus. Logs, new inputs and findings land in
# build/fuzz/work/<subsystem>/; a finding that was mended belongs in fuzz/<subsystem>/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=$1 only=${2:-*}

fuzz() {
  local subsystem=$1 work=build/fuzz/work/$1 seeds=fuzz/$1/corpus
  mkdir -p "$work/inputs" "$seeds"
  if "build/fuzz/bin/qef_fuzz_$subsystem" -max_total_time="$seconds" -timeout=25 -max_len=2048 \
    -len_control=0 -rss_limit_mb=3000 -malloc_limit_mb=1000000 -artifact_prefix="$work/" \
    "$work/inputs" "$seeds" >"$work/log" 2>&1; then
    echo "$subsystem: $(grep '^Done' "$work/log"), no finding"
  else
    tail -n 60 "$work/log"
    echo "$subsystem: a finding; see $work/log"
    return 1
  fi
}

runs=()
for program in build/fuzz/bin/qef_fuzz_$only; do
  fuzz "${program##*qef_fuzz_}" &
  runs+=($!)
done
status=0
for run in "${runs[@]}"; do wait "$run" || status=1; done
exit $status
