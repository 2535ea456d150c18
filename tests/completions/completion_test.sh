#!/usr/bin/env bash
# The shell completions as cmake --install puts them: each bash completion
# sourced and asked, as bash asks it when TAB is pressed; the fish ones asked
# through fish itself; the zsh and fish files parsed by their shells. The
# values of numbrix-export's --format, --codepage, --key and --sheet are checked
# against the program's own lists, and every option its --help names must
# be completed by each shell.
#
#   completion_test.sh BUILD_DIR
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
share=$prefix/share
bash_dir=$share/bash-completion/completions
zsh_file=$share/zsh/site-functions/_numbrix
fish_dir=$share/fish/vendor_completions.d
for file in "$bash_dir/numbrix" "$bash_dir/numbrix-export" "$bash_dir/numbrix-import" "$bash_dir/numbrix-check" \
  "$zsh_file" "$fish_dir/numbrix.fish" "$fish_dir/numbrix-export.fish" "$fish_dir/numbrix-import.fish" \
  "$fish_dir/numbrix-check.fish"; do
  [ -f "$file" ] || fail "${file#"$prefix"/} is not installed"
done
export PATH=$prefix/bin:$PATH
export LC_ALL=C

work=$prefix/work
mkdir -p "$work/sub dir"
cd "$work" || exit 1
touch PHONE.ADR PHONE.new other.adr NOTES.TXT "sub dir/Inner.Adr"

# Completes the words as bash would with the cursor at the end of the last
# one: the completions, sorted, one a line.
ask_bash() {
  (
    # The file bash-completion loads for the command, as it loads it.
    source "$bash_dir/$1"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    function=$(complete -p "$1" | sed -E 's/.* -F ([^ ]+) .*/\1/')
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
  )
}

# The same through fish, its descriptions left out.
ask_fish() {
  fish --no-config -c "set -p fish_complete_path '$fish_dir'; complete -C '$1'" | cut -f1 | LC_ALL=C sort
}

check() {
  local shell=$1 line=$2 want=$3 got
  if [ "$shell" = bash ]; then
    # The words as the shell splits the line; a line that ends in a space
    # asks for the next word.
    local words=$line
    [ "${line% }" != "$line" ] && words="$line''"
    eval "got=\$(ask_bash $words)"
  else
    got=$(ask_fish "$line")
  fi
  [ "$got" = "$want" ] || fail "$shell completes [$line] as [${got//$'\n'/ }], not [${want//$'\n'/ }]"
}
lines() { printf '%s\n' "$@" | LC_ALL=C sort; }

formats=$(lines $(numbrix-export --format list) list)
codepages8=$(lines $(numbrix-export --codepage list | grep '^8'))
# numbrix takes those of its own list: numbrix-export's but the EBCDIC pages.
dos8=$(lines $(numbrix --codepage list | grep '^8'))
[ "$dos8" != "$codepages8" ] && [ -n "$dos8" ] || fail "numbrix --codepage list: [${dos8//$'\n'/ }]"
options=$(numbrix-export --help | grep -oE -- '(^|[ ,])--[a-z0-9][a-z0-9-]*' | tr -d ' ,' | LC_ALL=C sort -u)
[ -n "$codepages8" ] || fail "numbrix-export --codepage list names no code page 8xx"
[ "$(echo "$formats" | grep -c .)" -gt 5 ] || fail "numbrix-export --format list: $formats"

# numbrix: switches in either case, the Linux words first, phonebooks of
# any letter case (.ADR, and .NEW as a case change writes them) and
# folders, nothing for a limit.
shells=bash
if command -v fish >/dev/null; then shells="bash fish"; else echo "fish is missing: its checks are skipped"; fi
# A word of one "/" may also begin an absolute path: what the root holds
# under that letter, folders and phonebooks, comes with the switches.
root_entries() {
  local path name
  for path in /*; do
    name=${path#/}
    case $name in [cC]*) ;; *) continue ;; esac
    if [ -d "$path" ]; then echo "$path$1"; else case $name in *.[aA][dD][rR]) echo "$path" ;; esac; fi
  done
}
for shell in $shells; do
  slash=; [ $shell = fish ] && slash=/
  check $shell "numbrix PHONE.ADR /c" "$(lines /CF /CI /CL /CU $(root_entries $slash))"
  check $shell "numbrix -" "$(lines --codepage --cp437 --help --plain --version)"
  check $shell "numbrix PHONE.ADR --" "$(lines --codepage --cp437 --plain)"
  check $shell "numbrix PHONE.ADR /" "$(lines /CF /CI /CL /CU /D /DC /DS /L /LN /N /NL)"
  check $shell "numbrix --codepage 8" "$dos8"
  check $shell "numbrix ph" "$(lines PHONE.ADR PHONE.new)"
  check $shell "numbrix-export --format " "$formats"
  check $shell "numbrix-export --sheet a4-3" "$(lines a4-3x7 a4-3x7-63.5x38.1mm a4-3x8 a4-3x8-63.5x33.9mm)"
  check $shell "numbrix-export -o N" "NOTES.TXT"
  # The field names --key takes, in any letter case.
  check $shell "numbrix-export --key ph" "$(lines Phone Phone1 Phone2 Phone3)"
done
keys=$(numbrix-export --key list)
[ "$(echo "$keys" | grep -c .)" = 24 ] || fail "numbrix-export --key list: $keys"
# bash escapes a name's space, so the name stays one word.
check bash "numbrix-export --key f" "$(lines 'First\ Name' Fax)"
check bash "numbrix-export --key=las" "--key=Last\ Name"
check bash "numbrix-export --key 'First\ N'" "First\ Name"
check bash "numbrix-export --key ''" "$( (while read -r key; do printf '%q\n' "$key"; done <<<"$keys"; echo list) | LC_ALL=C sort)"
[ "$shells" = bash ] || check fish "numbrix-export --key f" "$(lines 'First Name' Fax)"
grep -q -- "--key=.*_numbrix_export_list --key" "$zsh_file" || fail "zsh does not complete the values of --key"
# A word of one "/" may also begin an absolute path: the switches among its completions.
switches=$(ask_bash numbrix PHONE.ADR /l | grep -E '^/[A-Z]+$')
[ "$switches" = "$(lines /L /LN)" ] || fail "bash completes the switches of /l as [${switches//$'\n'/ }]"
check bash "numbrix ''" "$(lines PHONE.ADR PHONE.new other.adr 'sub dir')"
check bash "numbrix PHONE.ADR --codepage=85" "$(lines $(numbrix --codepage list | grep '^85' | sed 's/^/--codepage=/'))"
check bash "numbrix 'sub dir/'" "sub dir/Inner.Adr"
check bash "numbrix PHONE.ADR \"'ab\"" ""
check bash "numbrix-export ''" "$(lines PHONE.ADR PHONE.new other.adr 'sub dir')"
check bash "numbrix-export --codepage 8" "$codepages8"
check bash "numbrix-export --format = ''" "$formats"
check bash "numbrix-export --format=vc" "$(lines --format=vcard --format=vcard21 --format=vcard3 --format=vcard4)"
check bash "numbrix-export --" "$options"
import_options=$(numbrix-import --help | grep -oE -- '(^|[ ,])--[a-z0-9][a-z0-9-]*' | tr -d ' ,' | LC_ALL=C sort -u)
check bash "numbrix-import --" "$import_options"
check bash "numbrix-import --codepage 8" "$codepages8"
check bash "numbrix-import N" "NOTES.TXT"
check_options=$(numbrix-check --help | grep -oE -- '(^|[ ,])--[a-z0-9][a-z0-9-]*' | tr -d ' ,' | LC_ALL=C sort -u)
check bash "numbrix-check --" "$check_options"
check bash "numbrix-check ''" "$(lines PHONE.ADR PHONE.new other.adr 'sub dir')"
check bash "numbrix-check --repair -o N" "NOTES.TXT"
check bash "numbrix-check --repair --output = N" "NOTES.TXT"
check bash "numbrix-check --repair --output=N" "--output=NOTES.TXT"
if [ "$shells" != bash ]; then
  check fish "numbrix-import --codepage 8" "$codepages8"
  check fish "numbrix-import N" "NOTES.TXT"
  check fish "numbrix-check -o N" "NOTES.TXT"
  check fish "numbrix " "$(lines /CF /CI /CL /CU /D /DC /DS /L /LN /N /NL PHONE.ADR PHONE.new other.adr 'sub dir/')"
  check fish "numbrix-export --codepage 8" "$codepages8"
  for file in "$fish_dir"/*.fish; do
    fish -n "$file" || fail "fish -n $(basename "$file")"
  done
fi

# Every option --help names is completed by zsh and fish as well.
for option in $options; do
  grep -qE -- "(^|[^a-z-])$option([=+[}]|$)" "$zsh_file" || fail "zsh does not complete $option"
  grep -qE -- "-l ${option#--}( |$)" "$fish_dir/numbrix-export.fish" || fail "fish does not complete $option"
done

for option in $import_options; do
  grep -qE -- "(^|[^a-z-])$option([=+[}]|$)" "$zsh_file" || fail "zsh does not complete numbrix-import $option"
  grep -qE -- "-l ${option#--}( |$)" "$fish_dir/numbrix-import.fish" || fail "fish does not complete numbrix-import $option"
done

for option in $check_options; do
  grep -qE -- "(^|[^a-z-])$option([=+[}]|$)" "$zsh_file" || fail "zsh does not complete numbrix-check $option"
  grep -qE -- "-l ${option#--}( |$)" "$fish_dir/numbrix-check.fish" || fail "fish does not complete numbrix-check $option"
done

if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "zsh -n _numbrix"
else
  echo "zsh is missing: _numbrix is not parsed"
fi
[ "$failures" = 0 ] && echo "bash, zsh and fish completions installed and answering"
exit "$failures"
