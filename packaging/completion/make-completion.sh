#!/bin/sh
# Writes the bash completion of PROGRAM from the option table the program itself scans
# (vorn-... with VORN_PRINT_OPTION_TABLE set prints it, one "SPELLING flag|value" a line) and
# from HINTS, which says how to complete the values of some options ("SPELLING bash code").
# Options that take a value and have no hint complete no value. A hint for an option the
# table does not have, or has without a value, is an error: the hints cannot go stale.
# Usage: make-completion.sh PROGRAM TABLE HINTS > OUT
set -eu
program=$1 table=$2 hints=$3
[ -s "$table" ] || { echo "make-completion.sh: $table: no options" >&2; exit 1; }
awk -v program="$program" '
  FNR == 1 { file++ }
  file == 1 {
    if ($2 != "flag" && $2 != "value") { print FILENAME ": bad line: " $0 > "/dev/stderr"; bad = 1 }
    kind[$1] = $2; order[++count] = $1; next
  }
  /^[[:space:]]*(#|$)/ { next }
  {
    option = $1; code = $0; sub(/^[^[:space:]]+[[:space:]]+/, "", code)
    if (kind[option] != "value") {
      print FILENAME ": " option " is no option of " program " that takes a value" > "/dev/stderr"
      bad = 1
    }
    hint[option] = code
  }
  END {
    if (bad) exit 1
    name = program; gsub(/-/, "_", name)
    print "# bash completion for " program " (made from its option table at build time)"
    print "_" name "() {"
    print "    local cur prev words cword split"
    print "    _init_completion -s || return"
    print "    case $prev in"
    plain = ""
    for (i = 1; i <= count; i++) {
      option = order[i]
      if (kind[option] != "value") continue
      if (option in hint) print "        " option ") " hint[option] "; return ;;"
      else plain = plain (plain == "" ? "" : "|") option
    }
    if (plain != "") print "        " plain ") return ;;"
    print "    esac"
    print "    $split && return"
    print "    if [[ $cur == -* ]]; then"
    words = ""
    for (i = 1; i <= count; i++) words = words (i > 1 ? " " : "") order[i]
    print "        COMPREPLY=($(compgen -W '\''" words "'\'' -- \"$cur\"))"
    print "    fi"
    print "} && complete -F _" name " " program
  }
' "$table" "$hints"
