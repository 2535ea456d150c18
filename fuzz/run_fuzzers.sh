#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and
# runs each for SECONDS (default 60), several at a time; fails on any finding
# (a crash, a sanitizer report, a failed invariant, an input that runs over
# 10 seconds). New inputs go to the build tree; the committed corpora are
# only read. A finding is left as <build>/fuzz/findings/<target>-crash-...:
# minimise it with `fuzz_<target> -minimize_crash=1 FILE`, add it to
# fuzz/corpus/<target>/ and it is replayed by every build from then on.
#
#   fuzz/run_fuzzers.sh [SECONDS]
#   FUZZ_JOBS=N        targets run at once (default: cores, at most 8)
#   FUZZ_BUILD_DIR=D   build directory (default: build-fuzz-clang)
#   FUZZ_TARGETS="a b" only these targets
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-clang}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 8 ? cores : 8))}
# The targets fuzz/CMakeLists.txt lists, one a line.
all_targets=$(awk '/^set\(NUMBRIX_FUZZ_TARGETS$/ {on = 1; next} on && /^\)/ {on = 0} on {print $1}' "$root/fuzz/CMakeLists.txt")
targets=${FUZZ_TARGETS:-$all_targets}

command -v clang++ >/dev/null || { echo "run_fuzzers.sh: clang++ is needed" >&2; exit 2; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DNUMBRIX_FUZZ=ON -DNUMBRIX_TESTS=OFF -DNUMBRIX_WERROR=ON >/dev/null
exes=()
for t in $targets; do exes+=("fuzz_$t"); done
cmake --build "$build" --target "${exes[@]}"

findings=$build/fuzz/findings
logs=$build/fuzz/logs
rm -rf "$findings"
mkdir -p "$findings" "$logs"
export ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local t=$1 work=$build/fuzz/work/$1
  mkdir -p "$work"
  # Inputs up to 70,000 bytes, so items of the largest length (65,535) are reached.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$t-" \
    "$work" "$root/fuzz/corpus/$t" >"$logs/$t.log" 2>&1
}

declare -A pids
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
  pids[$t]=$!
done

failed=0
printf '%-14s %12s %8s %8s %s\n' target executions cov ft result
for t in $targets; do
  status=0
  wait "${pids[$t]}" || status=$?
  done_line=$(grep -E '^#[0-9]+.*cov: ' "$logs/$t.log" | tail -1 || true)
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$logs/$t.log" | grep -oE '[0-9]+$' || echo '?')
  cov=$(grep -oE 'cov: [0-9]+' <<<"$done_line" | grep -oE '[0-9]+' || echo '?')
  ft=$(grep -oE 'ft: [0-9]+' <<<"$done_line" | grep -oE '[0-9]+' || echo '?')
  result=ok
  if [ "$status" -ne 0 ] || compgen -G "$findings/$t-*" >/dev/null; then
    result="FINDING (exit $status, log $logs/$t.log)"
    failed=1
  fi
  printf '%-14s %12s %8s %8s %s\n' "$t" "$runs" "$cov" "$ft" "$result"
done
exit $failed
