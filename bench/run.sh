#!/usr/bin/env bash
# Runs every job on generated phonebooks beside cat and prints one table:
# wall time (median of RUNS), input MB/s, the ratio to cat moving the same
# bytes (the job's inputs read, a file of its output size written), peak
# RSS at 1, 100 and 500 MB, and the read/write/lseek/pread system calls.
#
#   bench/run.sh            build Release, make missing data, print the table
#   RUNS=3 SIZES="1 100" bench/run.sh     fewer runs; skip the 500 MB column
#   LOCALES=C bench/run.sh  numbrix's jobs in these locales only (C and
#                           C.UTF-8 by default: the DOS bytes, and the text
#                           decoded to UTF-8); the export runs in the first
#   ninja -C build-bench-release micro_bench && build-bench-release/bench/micro_bench
#                           the inner loops alone (reader, filters, comparison)
#   bench/decoder_tiers.sh  each tier of the code-page decoders end to end
#
# MB here is 2^20 bytes. Data and outputs live in bench/data/ (git-ignored);
# bench/data/out/checksums.txt holds the md5 of every 100 MB output, so a
# change for speed can be shown to keep every byte.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
build=${BUILD:-$root/build-bench-release}
data=$bench/data
out=$data/out
RUNS=${RUNS:-5}
SIZES=${SIZES:-"1 100 500"}
MAIN=${MAIN:-100}         # the size the times and system calls are taken at
LOCALES=${LOCALES:-"C C.UTF-8"}
CONSTANT=32          # the "small constant" of the system-call target
listing_wall=0

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNUMBRIX_BENCH=ON -DNUMBRIX_TESTS=OFF >/dev/null
ninja -C "$build" numbrix numbrix-export gen_phonebook >/dev/null
numbrix=$build/numbrix
exporter=$build/numbrix-export
gen=$build/bench/gen_phonebook

mkdir -p "$data" "$out"
cd "$data"
for s in $SIZES $MAIN; do
  [ -s "P$s.ADR" ] || "$gen" "P$s.ADR" "${s}M"
  [ -s "M${s}A.ADR" ] || "$gen" --pair "M${s}A.ADR" "M${s}B.ADR" "${s}M" 10
done

# name | command-line words (@P phonebook, @A @B merge inputs, @O output;
# @E first: the words are numbrix-export's)
JOBS=${JOBS:-all}
jobs=(
  "listing|@P"
  "/N limits|@P /N 'C' 'M'"
  "/LN|@P /LN"
  "/D|@P /D"
  "/DC|@P /DC"
  "/DS|@P /DS"
  "merge|@A @B @O"
  "/CU|@P @O /CU"
  "/CI|@P @O /CI"
  "export vcard|@E @P"
  "export vcard4|@E -f vcard4 @P"
  "export vcard21|@E -f vcard21 @P"
  "export csv|@E -f csv @P"
  "export google-csv|@E -f google-csv @P"
  "export outlook-csv|@E -f outlook-csv @P"
  "export jsonl|@E -f jsonl @P"
  "export ldif|@E -f ldif @P"
)
# JOBS=export bench/run.sh: the export's rows alone; JOBS=numbrix, the others.
if [ "$JOBS" = export ] || [ "$JOBS" = numbrix ]; then
  kept=()
  for entry in "${jobs[@]}"; do
    case $JOBS:$entry in export:export* | numbrix:[!e]*) kept+=("$entry") ;; esac
  done
  jobs=("${kept[@]}")
fi
# Each of numbrix's rows once a locale, named by it; the export's once.
first_locale=${LOCALES%% *}
runs=()
for entry in "${jobs[@]}"; do
  if [[ $entry == export* ]]; then
    runs+=("$first_locale|$entry")
  else
    for loc in $LOCALES; do runs+=("$loc|$entry"); done
  fi
done

# Sets `words` and `inputs` for a job's words at size $1.
expand() {
  local size=$1 words_of_job=$2 w
  words=() inputs=() binary=$numbrix
  for w in $words_of_job; do
    case $w in
      @E) binary=$exporter ;;
      @P) words+=("P$size.ADR"); inputs+=("P$size.ADR") ;;
      @A) words+=("M${size}A.ADR"); inputs+=("M${size}A.ADR") ;;
      @B) words+=("M${size}B.ADR"); inputs+=("M${size}B.ADR") ;;
      @O) words+=("OUT.ADR") ;;
      *) words+=("$w") ;;
    esac
  done
}

# Runs the job once, stdout to a file, with no controlling terminal (so the
# screen counters of the merge and the case rewrite go nowhere).
run_job() { setsid -w "$binary" "${words[@]}" >"$out/stdout.txt"; }
clean_outputs() { rm -f OUT.ADR "$out/stdout.txt" "$out/cat.out"; }
output_bytes() {
  local n=$(stat -c %s "$out/stdout.txt")
  [ -e OUT.ADR ] && n=$((n + $(stat -c %s OUT.ADR)))
  echo "$n"
}
now_ns() { date +%s%N; }

# Median wall time in seconds of RUNS runs of "$@", outputs removed between.
median_time() {
  local i start times=()
  for ((i = 0; i < RUNS; i++)); do
    clean_outputs
    start=$(now_ns)
    "$@"
    times+=($(($(now_ns) - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$RUNS" 'NR == int((n + 1) / 2) { printf "%.3f", $1 / 1e9 }'
}

# cat moving the job's bytes: its inputs read, a file of its output size written.
cat_move() {
  cat "${inputs[@]}" >/dev/null
  head -c "$outsize" /dev/zero >"$out/cat.out"
}

# The largest of three runs: a run's figure varies by a page or two of the
# loader's, whatever the phonebook's size.
peak_rss_kib() {
  local i
  for i in 1 2 3; do
    clean_outputs
    /usr/bin/time -f %M -o "$out/time.txt" setsid -w "$binary" "${words[@]}" >"$out/stdout.txt"
    tail -n 1 "$out/time.txt"
  done | sort -n | tail -n 1
}

# read + write + lseek + pread + pwrite calls of one run, the loader's included.
syscalls() {
  clean_outputs
  setsid -w strace -f -c -o "$out/strace.txt" -e trace=read,write,lseek,pread64,pwrite64 \
    "$binary" "${words[@]}" >"$out/stdout.txt" </dev/null
  awk '$NF ~ /^(read|write|lseek|pread64|pwrite64)$/ { n += $4 } END { print n + 0 }' "$out/strace.txt"
}

: >"$out/checksums.txt"
printf '%-17s %7s %7s %7s %7s %7s %6s %8s %8s %8s %7s %7s  %s\n' \
  job "in MB" "out MB" "wall s" "MB/s" "cat s" ratio "RSS 1" "RSS ${MAIN}" "RSS 500" calls allowed verdict
for run in "${runs[@]}"; do
  export LC_ALL=${run%%|*}
  entry=${run#*|}
  name=${entry%%|*}
  [[ $name == export* ]] || name="$name ${LC_ALL#C.}"
  words_of_job=${entry#*|}
  expand "$MAIN" "$words_of_job"
  clean_outputs
  run_job
  outsize=$(output_bytes)
  failed=$(grep -a -c -e "Runtime error" -e "ERROR: " "$out/stdout.txt" || true)
  insize=$(stat -L -c %s "${inputs[@]}" | awk '{ n += $1 } END { print n }')
  (md5sum "$out/stdout.txt"; if [ -e OUT.ADR ]; then md5sum OUT.ADR; fi) | sed "s|^|$name  |" >>"$out/checksums.txt"
  wall=$(median_time run_job)
  [ "$name" = "listing $first_locale" ] && listing_wall=$wall
  catwall=$(median_time cat_move)
  calls=$(syscalls)
  declare -A rss=()
  for s in $SIZES $MAIN; do
    expand "$s" "$words_of_job"
    rss[$s]=$(peak_rss_kib)
  done
  expand "$MAIN" "$words_of_job"
  allowed=$(((insize + outsize) / 65536 + CONSTANT))
  awk -v name="$name" -v in_b="$insize" -v out_b="$outsize" -v wall="$wall" -v cat="$catwall" \
    -v r1="${rss[1]:--}" -v rm="${rss[$MAIN]}" -v r5="${rss[500]:--}" -v calls="$calls" -v allowed="$allowed" -v failed="$failed" '
    BEGIN {
      mb = 1048576; ratio = cat > 0 ? wall / cat : 0
      verdict = ""
      limit = name ~ /^export/ ? 4 : name == "listing C" || name == "listing" ? 1.5 : 2
      if (ratio > limit) verdict = verdict " slow"
      if (rm >= 4096 || (r1 != "-" && r1 >= 4096) || (r5 != "-" && r5 >= 4096)) verdict = verdict " rss"
      if (r1 != "-" && r5 != "-" && (r5 - r1 > 256 || r1 - r5 > 256)) verdict = verdict " growth"
      if (calls > allowed) verdict = verdict " calls"
      if (failed > 0) verdict = verdict " ERROR"
      if (verdict == "") verdict = " ok"
      printf "%-17s %7.1f %7.1f %7.3f %7.0f %7.3f %6.2f %8s %8s %8s %7d %7d %s\n",
        name, in_b / mb, out_b / mb, wall, in_b / mb / wall, cat, ratio, r1, rm, r5, calls, allowed, verdict
    }'
  unset rss
done
clean_outputs
export LC_ALL=$first_locale

# The same listing by a plain Python reader of the format (bench/list_phonebook.py),
# with Debian's own python3, one run: how far a user's script is behind.
python=/usr/bin/python3
if [ -x "$python" ]; then
  start=$(now_ns)
  "$python" "$bench/list_phonebook.py" "P$MAIN.ADR" >"$out/python.txt"
  pywall=$(awk -v t=$(($(now_ns) - start)) 'BEGIN { printf "%.3f", t / 1e9 }')
  awk -v py="$pywall" -v nb="$listing_wall" 'BEGIN {
    printf "python listing %.3f s, numbrix listing %.3f s: numbrix %.0fx faster%s\n", py, nb, py / nb, (py / nb >= 100 ? "" : " (below 100x)") }'
fi
echo "RSS in KiB (peak, /usr/bin/time, largest of 3); calls: read+write+lseek+pread of one run (strace -c -f);"
echo "allowed: one per 64 KiB moved + $CONSTANT; slow: over 2x cat (the listing in C over 1.5x, the export over 4x); cat: inputs read, a file of the output size written."

# On a terminal: the merge shown on a pseudo-terminal (script(1) holds it
# and throws its copy of the screen away) against the same merge into a
# file; /DC into /dev/null, a character device, against /DC into a file.
run_on_terminal() { script -q -e -c "$(printf '%q ' "$numbrix" "${words[@]}")" /dev/null >/dev/null; }
run_to_null() { setsid -w "$numbrix" "${words[@]}" >/dev/null; }
expand "$MAIN" "@A @B @O"
merge_file=$(median_time run_job)
merge_terminal=$(median_time run_on_terminal)
expand "$MAIN" "@P /DC"
dc_file=$(median_time run_job)
dc_null=$(median_time run_to_null)
clean_outputs
printf '\n%-28s %7s %7s %6s\n' "on a character device" "file s" "device s" ratio
awk -v a="$merge_file" -v b="$merge_terminal" -v c="$dc_file" -v d="$dc_null" 'BEGIN {
  printf "%-28s %7.3f %7.3f %6.2f\n", "merge, on a terminal", a, b, b / a
  printf "%-28s %7.3f %7.3f %6.2f\n", "/DC, into /dev/null", c, d, d / c
}'
