#!/bin/sh
# install_test.sh BUILD_DIR SOURCE_DIR MANDOC BUILT_NUMBRIX
# cmake --install into a temporary prefix; then every page of man/ is
# installed and lint-free, and the installed numbrix runs as the built one.
set -eu
build=$1 src=$2 mandoc=$3 built=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
bin=$prefix/bin
man1=$(find "$prefix" -type d -path '*/man/man1')
[ -x "$bin/numbrix" ] || fail "bin/numbrix not installed"

pages=0
for page in "$src"/man/*.1; do
  pages=$((pages + 1))
  name=$(basename "$page")
  [ -f "$man1/$name" ] || fail "$name not installed"
  lint=$("$mandoc" -T lint "$man1/$name" 2>&1) || fail "mandoc -T lint $name: $lint"
  [ -z "$lint" ] || fail "mandoc -T lint $name: $lint"
  program=${name%.1}
  [ -x "$bin/$program" ] || fail "$name documents $program, which is not installed"
done

# Without a controlling terminal (setsid) the console stays silent, as in a
# job run from cron; the report is what the file receives.
run() { setsid -w "$@" </dev/null; }
work=$prefix/work
mkdir "$work"
cp "$src/examples/PHONE.ADR" "$work/"
cd "$work"

run "$bin/numbrix" '?' >help.txt || fail "numbrix ? exited $?"
grep -q 'USAGE: *NUMBRIX' help.txt || fail "numbrix ? wrote no help"

run "$bin/numbrix" PHONE.ADR >installed.txt || fail "numbrix PHONE.ADR exited $?"
run "$built" PHONE.ADR >built.txt || fail "the built numbrix exited $?"
grep -q 'ADAMS' installed.txt || fail "the listing lacks the sample's first record"
cmp -s installed.txt built.txt || fail "the installed numbrix lists the sample unlike the built one"

# The man page shows the case change and the titles as the program does
# them: each row of its table of the sample's first record, and the title
# of a listing of a name typed in lower case (the DOS bytes, in columns).
export LC_ALL=C
page=$("$mandoc" -T ascii "$src/man/numbrix.1" | sed 's/.\x08//g')
row() {  # the headings of the listing's first line, then fields 1 to 3 and 10 of ADAMS
  heads=$(run "$bin/numbrix" "$1" | LC_ALL=C sed -n 4p | tr -d '\r')
  index=$(echo "$heads" | cut -c2-17 | sed 's/ *$//')
  name=$(echo "$heads" | cut -c18-59 | sed 's/ *$//')
  run "$bin/numbrix" "$1" /D "'adams'" "'adams'" | tr -d '\r' | awk '/^ 1: / { n++ } n == 2' >fields.txt
  field() { sed -n "$1s/^ *[0-9]*: //p" fields.txt; }
  printf '%-5s%-7s%-12s%-7s%-6s%-7s%s' "$2" "$index" "$name" "$(field 1)" "$(field 2)" "$(field 3)" "$(field 10)"
}
for mode in '' /CU /CL /CI /CF; do
  book=PHONE.ADR
  if [ -n "$mode" ]; then
    rm -f PHONE.NEW
    run "$bin/numbrix" PHONE.ADR "$mode" >/dev/null || fail "numbrix PHONE.ADR $mode exited $?"
    book=PHONE.NEW
  fi
  line=$(row "$book" "$mode")
  echo "$page" | grep -qF -- "$line" || fail "numbrix.1 does not show ${mode:-the record} as [$line]"
done
cp PHONE.ADR phone.adr
title=$(run "$bin/numbrix" phone.adr | LC_ALL=C sed -n 2p | tr -d '\r' | LC_ALL=C sed 's/^[^ ]* //; s/ [^ ]*$//')
[ "$title" = "Listing main fields of PHONE.ADR" ] || fail "numbrix phone.adr is titled [$title]"
echo "$page" | tr -s ' \n' '  ' | grep -qF -- "$title" || fail "numbrix.1 does not show the title [$title]"

# The installed numbrix-export finds its label PDF module.
run "$bin/numbrix-export" --format labels --sheet a4-3x7 -o labels.pdf PHONE.ADR ||
  fail "numbrix-export --format labels exited $?"
[ "$(head -c 5 labels.pdf)" = "%PDF-" ] || fail "numbrix-export --format labels wrote no PDF"

# Every other installed program answers --help.
for exe in "$bin"/*; do
  [ "$(basename "$exe")" = numbrix ] && continue
  run "$exe" --help >/dev/null || fail "$(basename "$exe") --help exited $?"
done
echo "installed into a temporary prefix; $pages man page(s) lint-free"
