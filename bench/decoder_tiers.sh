#!/usr/bin/env bash
# Times each tier of the code-page decoders end to end: numbrix's reports
# and the export in the UTF-8 locale on the 100 MB bench phonebook, one
# build held to each tier (NUMBRIX_DECODE_TIER), runs taken in turn so that
# the machine's drift falls on every tier alike. Prints the fastest and the
# median wall time of RUNS runs, and stops when a tier's output differs.
#
#   bench/decoder_tiers.sh             tiers 0 to 3 (byte, eight, SSE2, SSSE3)
#   TIERS="2 3" RUNS=21 bench/decoder_tiers.sh
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
data=$bench/data
RUNS=${RUNS:-11}
TIERS=${TIERS:-"0 1 2 3"}
CPU=${CPU:-0}   # the core every run is held to
export LC_ALL=C.UTF-8

for t in $TIERS; do
  cmake -S "$root" -B "$root/build-bench-tier$t" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNUMBRIX_BENCH=ON -DNUMBRIX_TESTS=OFF -DNUMBRIX_DECODE_TIER="$t" >/dev/null
  cmake --build "$root/build-bench-tier$t" -j "${BUILD_JOBS:-8}" --target numbrix numbrix-export gen_phonebook >/dev/null
done
mkdir -p "$data"
cd "$data"
first=${TIERS%% *}
[ -s P100.ADR ] || "$root/build-bench-tier$first/bench/gen_phonebook" P100.ADR 100M

# name | program | words after it
jobs=("listing|numbrix|P100.ADR" "/D|numbrix|P100.ADR /D" "/DS|numbrix|P100.ADR /DS"
      "/LN|numbrix|P100.ADR /LN" "export vcard|numbrix-export|P100.ADR" "export csv|numbrix-export|-f csv P100.ADR")
now_ns() { date +%s%N; }
printf '%-14s %5s %9s %9s  %s\n' job tier "min ms" "median ms" md5
for entry in "${jobs[@]}"; do
  IFS='|' read -r name program words <<<"$entry"
  declare -A times=() sums=()
  for t in $TIERS; do
    sums[$t]=$("$root/build-bench-tier$t/$program" $words </dev/null | md5sum | cut -c1-32)
    [ "${sums[$t]}" = "${sums[$first]}" ] || { echo "$name: tier $t writes other bytes than tier $first" >&2; exit 1; }
  done
  for ((i = 0; i < RUNS; i++)); do
    for t in $TIERS; do
      start=$(now_ns)
      taskset -c "$CPU" "$root/build-bench-tier$t/$program" $words </dev/null >"$data/tier.out"
      times[$t]+="$(($(now_ns) - start)) "
    done
  done
  for t in $TIERS; do
    printf '%s\n' ${times[$t]} | sort -n | awk -v name="$name" -v t="$t" -v n="$RUNS" -v sum="${sums[$t]}" '
      NR == 1 { low = $1 } NR == int((n + 1) / 2) { mid = $1 }
      END { printf "%-14s %5s %9.1f %9.1f  %s\n", name, t, low / 1e6, mid / 1e6, sum }'
  done
  unset times sums
done
rm -f "$data/tier.out"
