#!/usr/bin/env bash
# Label sheets of the 100 MB benchmark phonebook with and without
# --with-notes: the median wall time of each, peak RSS, and the ratio, which
# should stay within 3 (the notes are laid out only as far as their labels
# show them).
#
#   bench/label_notes.sh          build Release, make bench/data/P100.ADR, time
#   RUNS=1 SHEET=letter-3x10 bench/label_notes.sh   one run, another sheet
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
build=${BUILD:-$root/build-bench-release}
data=$bench/data
RUNS=${RUNS:-3}
SHEET=${SHEET:-a4-3x7}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNUMBRIX_BENCH=ON -DNUMBRIX_TESTS=OFF >/dev/null
ninja -C "$build" numbrix-export numbrix_labels_pdf gen_phonebook >/dev/null
mkdir -p "$data/out"
cd "$data"
[ -s P100.ADR ] || "$build/bench/gen_phonebook" P100.ADR 100M

# "seconds KiB" of one run, its summary line kept in out/labels.txt.
one_run() {
  /usr/bin/time -f '%e %M' -o out/time.txt "$build/numbrix-export" --sheet "$SHEET" "$@" -o out/labels.pdf P100.ADR \
    2>out/labels.txt
  tail -n 1 out/time.txt
}
median() {
  local i
  for ((i = 0; i < RUNS; i++)); do one_run "$@"; done | sort -n | awk -v n="$RUNS" 'NR == int((n + 1) / 2)'
}

read -r plain plain_rss <<<"$(median)"
read -r notes notes_rss <<<"$(median --with-notes)"
printf '%-22s %7s %8s\n' "labels on $SHEET" "wall s" "RSS KiB"
printf '%-22s %7s %8s\n' "without notes" "$plain" "$plain_rss" "--with-notes" "$notes" "$notes_rss"
cat out/labels.txt
awk -v a="$plain" -v b="$notes" 'BEGIN { r = b / a; slow = ""; if (r > 3) slow = " (slow: over 3)"; printf "with notes / without: %.2f%s\n", r, slow }'
rm -f out/labels.pdf
