# bash completion for numbrix, numbrix-export and numbrix-import, installed under each name.
# numbrix-export's options and the values of --format, --codepage and
# --sheet come from the program itself, so they follow what it takes.

# Phonebooks (.ADR in any letter case) and folders whose names begin with
# the word, in any letter case, as numbrix finds a name typed so.
_numbrix_phonebooks() {
  local word=$1 dir= path name
  [[ $word == */* ]] && dir=${word%/*}/
  local lower=${word##*/}
  lower=${lower,,}
  local real=$dir
  [[ $real == "~/"* ]] && real=$HOME/${real#"~/"}
  local restore
  restore=$(shopt -p nullglob)
  shopt -s nullglob
  for path in "$real"*; do
    name=${path##*/}
    [[ ${name,,} == "$lower"* ]] || continue
    [[ -d $path || ${name,,} == *.adr ]] && COMPREPLY+=("$dir$name")
  done
  eval "$restore"
  compopt -o filenames 2>/dev/null
}

_numbrix() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local IFS=$'\n'
  COMPREPLY=()
  if [[ $cur == -* ]]; then
    local options=--cp437
    ((COMP_CWORD == 1)) && options=$'--help\n--version\n--cp437'
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case $cur in
    "'"* | '"'* | '#'*) return ;;  # a range limit or a key field
  esac
  # A word of one "/" is a switch (typed in either case) or the start of a path.
  if [[ $cur == /* && $cur != /*/* ]]; then
    COMPREPLY=($(compgen -W $'/L\n/LN\n/NL\n/D\n/DC\n/DS\n/N\n/CU\n/CL\n/CI\n/CF' -- "${cur^^}"))
  fi
  _numbrix_phonebooks "$cur"
}

# The lines numbrix-export prints for VALUE list, as completions of `cur`.
_numbrix_export_list() {
  local program=$1 option=$2 cur=$3 prefix=$4 values
  if [[ $option == --sheet ]]; then
    # The sheet's full name and its short name, above the custom form.
    values=$("$program" --sheet list 2>/dev/null | awk '/^custom:/ { exit } { print $1; print $2 }')
  else
    values=$("$program" "$option" list 2>/dev/null)
  fi
  COMPREPLY=($(compgen -P "$prefix" -W "$values"$'\nlist' -- "$cur"))
}

_numbrix_export() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]} prefix=
  local IFS=$'\n'
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  COMPREPLY=()
  # --option=value: readline makes "=" a word of its own, unless told not to.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
  fi
  case $prev in
    -f | --format) _numbrix_export_list "$program" --format "$cur" "$prefix"; return ;;
    --codepage | --sheet) _numbrix_export_list "$program" "$prev" "$cur" "$prefix"; return ;;
    -o | --output)
      COMPREPLY=($(compgen -P "$prefix" -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return
      ;;
    --vdir)
      COMPREPLY=($(compgen -P "$prefix" -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return
      ;;
    --book | --from | --to | --key | --start) return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("$program" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[a-z0-9][a-z0-9-]*' | tr -d ' ,' | sort -u)
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  _numbrix_phonebooks "$cur"
}

# numbrix-import: vCard and CSV files, then the phonebook; any file.
_numbrix_import() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]} prefix=
  local IFS=$'\n'
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  COMPREPLY=()
  if [[ $cur == --*=* ]]; then
    prev=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
  fi
  case $prev in
    --codepage) _numbrix_export_list "$program" --codepage "$cur" "$prefix"; return ;;
    --book) return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("$program" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[a-z0-9][a-z0-9-]*' | tr -d ' ,' | sort -u)
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -P "$prefix" -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}

complete -F _numbrix numbrix
complete -F _numbrix_export numbrix-export
complete -F _numbrix_import numbrix-import
