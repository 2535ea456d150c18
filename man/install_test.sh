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
