#!/usr/bin/env bash
# The program on a real UTF-8 terminal, as a user types it into a shell in
# tmux: what the screen shows, and what redirected outputs hold.
#
#   terminal_test.sh NUMBRIX SAMPLE.ADR
set -euo pipefail
command -v tmux >/dev/null || { echo "tmux is missing: run scripts/install-deps.sh --tests" >&2; exit 1; }
numbrix=$(realpath "$1")
sample=$2
work=$(mktemp -d)
sock="numbrix-test-$$"
export LC_ALL=C.UTF-8
tmux_() { tmux -u -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cp "$sample" "$work/PHONE.ADR"
cp "$sample" "$work/A.ADR"
cp "$sample" "$work/B.ADR"
# A header of 8 bytes, then a record length of 5: damaged at byte 8.
printf '\010\0\0\0XXXX\005\0\0\0zzzz' >"$work/BAD.ADR"
ln -s "$numbrix" "$work/numbrix"

tmux_ new-session -d -x 120 -y 50 -c "$work" env PS1='$ ' PATH="$work:$PATH" bash --norc --noprofile

# Types `command` at the shell and waits until it has run; false when it
# does not end within 10 seconds (a key wait nobody answers, say).
run() {
  tmux_ send-keys -t 0 "$1; tmux wait-for -S done" Enter
  timeout 10 tmux -L "$sock" wait-for done
}
screen() { tmux_ capture-pane -p -t 0; }

# A line printed before a listing into a pipe stays on the screen.
run "clear; echo BEFORE-\$((6 * 7)); numbrix PHONE.ADR | cat" || fail "the listing into a pipe did not end"
shown=$(screen)
grep -q '^BEFORE-42$' <<<"$shown" || fail "the screen was cleared under a pipe: $shown"

# The help into a file ends without a key and holds the four pages.
run "numbrix '?' > help.txt" || fail "the help into a file waited for a key"
[ "$(grep -c 'press any key to continue' "$work/help.txt")" = 4 ] || fail "help.txt does not hold four pages"
for first in 'NUMBRIX for SIDEKICK+' 'CASE:' 'You may select a range' 'LABEL has another option'; do
  grep -q "$first" "$work/help.txt" || fail "help.txt lacks the page that begins with $first"
done

# A merge into a file leaves a report without counter digits.
run "numbrix A.ADR B.ADR C.ADR > merge.txt" || fail "the merge did not end"
grep -q 'Merging A.ADR and B.ADR into C.ADR' "$work/merge.txt" || fail "merge.txt lacks the title"
grep -q 'NUMBRIX processing done' "$work/merge.txt" || fail "merge.txt lacks the completion box"
! grep -q '[0-9]' "$work/merge.txt" || fail "merge.txt holds counter digits: $(grep '[0-9]' "$work/merge.txt")"

# The listing on the terminal: frames as box-drawing characters, the note
# mark as ≡.
run "numbrix PHONE.ADR" || fail "the listing on the terminal did not end"
shown=$(screen)
for char in ┌ ─ ┐ ≡; do
  grep -q "$char" <<<"$shown" || fail "the listing does not show $char: $shown"
done

# The merge on the terminal: the title box whole, the counters labelled on
# the row under it with their final values, then the completion box.
run "numbrix A.ADR B.ADR SHOWN.ADR" || fail "the merge on the terminal did not end"
shown=$(screen)
expected='│ Merging A.ADR and B.ADR into SHOWN.ADR │
└────────────────────────────────────────┘
read 12 + 12   written 12
┌─────────────────────────┐'
[[ "$shown" == *"$expected"* ]] || fail "the merge's counters are not under its whole title box: $shown"

# A damaged phonebook redirected: the one-line error on the screen.
run "clear; numbrix BAD.ADR > bad.txt" || fail "the damaged phonebook did not end"
shown=$(screen)
grep -q '^numbrix: ERROR: phonebook BAD.ADR is damaged at byte 8$' <<<"$shown" ||
  fail "no error line on the screen: $shown"
grep -q 'ERROR: phonebook BAD.ADR is damaged at byte 8' "$work/bad.txt" || fail "bad.txt lacks the error box"

[ "$failures" = 0 ] && echo "all terminal checks passed"
exit "$failures"
