#!/usr/bin/env bash
# Runs fuzz targets for a time each on their corpora:
#   fuzz/run.sh BUILD_DIR SECONDS [NAME...]      (every fuzz_* of BUILD_DIR when no NAME)
# FUZZ_JOBS targets run at once (default 1). New inputs go to BUILD_DIR/corpus/NAME (the seeds of
# fuzz/corpus/NAME are read, never written), logs to BUILD_DIR/fuzz-logs/NAME.log, findings to
# BUILD_DIR/findings/NAME/. Prints one line per target with libFuzzer's last figures; the status
# is 1 when any target found something or did not run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:?seconds}
shift 2
jobs=${FUZZ_JOBS:-1}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/fuzz_*; do [ -x "$exe" ] && names+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$build/fuzz-logs"

run_one() {
  local name=$1 exe="$build/fuzz_$1" log="$build/fuzz-logs/$1.log"
  mkdir -p "$build/corpus/$name" "$build/findings/$name" "$here/corpus/$name"
  # Leaks are looked for at the end of each input (LeakSanitizer); a slow input is a finding.
  "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" "$build/corpus/$name" "$here/corpus/$name" >"$log" 2>&1
  local rc=$?
  local last
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  local execs
  execs=$(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  local rate
  rate=$(grep -E 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  if [ $rc -eq 0 ]; then
    printf '%-12s ok    runs %-9s exec/s %-6s %s\n' "$name" "${execs:-?}" "${rate:-?}" \
      "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+')"
  else
    printf '%-12s FOUND (status %d), see %s and %s\n' "$name" "$rc" "$log" "$build/findings/$name/"
  fi
  return $rc
}

status=0
pids=()
for name in "${names[@]}"; do
  if [ ! -x "$build/fuzz_$name" ]; then
    echo "$name: no fuzz_$name in $build" >&2
    status=1
    continue
  fi
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
