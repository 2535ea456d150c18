#!/usr/bin/env bash
# numbrix-export --vdir run again on a phonebook that did not change: how
# long it takes and how many cards it writes (none), beside the first run
# that makes them and beside cat reading every card.
#
#   bench/vdir_again.sh          build Release, make a phonebook of about
#                                100,000 contacts in bench/data/, time it
#   RUNS=3 bench/vdir_again.sh   fewer runs of the second export
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
build=${BUILD:-$root/build-bench-release}
data=$bench/data
RUNS=${RUNS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNUMBRIX_BENCH=ON -DNUMBRIX_TESTS=OFF >/dev/null
ninja -C "$build" numbrix-export gen_phonebook >/dev/null
mkdir -p "$data"
cd "$data"
# About 800 bytes a generated record: 77 MiB hold some 100,000 of them.
[ -s V100K.ADR ] || "$build/bench/gen_phonebook" V100K.ADR 77M
cards=$data/v100k
rm -rf "$cards"

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -n 1; }

first=$(seconds "$build/numbrix-export" -q --vdir "$cards" V100K.ADR)
count=$(find "$cards" -name '*.vcf' | wc -l)
touch "$data/before-again"
sleep 1
times=()
for ((i = 0; i < RUNS; i++)); do times+=("$(seconds "$build/numbrix-export" -q --vdir "$cards" V100K.ADR)"); done
again=$(printf '%s\n' "${times[@]}" | sort -n | awk -v n="$RUNS" 'NR == int((n + 1) / 2)')
written=$(find "$cards" -type f -newer "$data/before-again" | wc -l)
reading=$(seconds sh -c "find '$cards' -name '*.vcf' -print0 | xargs -0 cat >/dev/null")
printf 'cards %d, first export %s s, again %s s (median of %d) writing %d files, cat of the cards %s s\n' \
  "$count" "$first" "$again" "$RUNS" "$written" "$reading"
