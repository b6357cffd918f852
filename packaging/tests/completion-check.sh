#!/usr/bin/env bash
# The installed bash completions, as bash with bash-completion runs them: each case gives the
# words of a command line (the last is the one being completed; bash makes "=" a word of its
# own) and what completing it must offer, exactly or, with "...", at least.
# Usage: completion-check.sh DIR   (DIR holds the completion scripts, one per program)
set -euo pipefail
DIR=$1
source /usr/share/bash-completion/bash_completion
for script in "$DIR"/vorn-*; do [[ $script == *.* ]] || source "$script"; done

offered() {
  local fn
  fn=$(complete -p "$1" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_LINE=${COMP_LINE// = /=} # as typed: bash splits words at "=" itself
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd' ' -
}

failed=0
while IFS='|' read -r line expected; do
  [[ -z $line || $line == \#* ]] && continue
  read -ra words <<<"$line"
  [[ $line == *' ' ]] && words+=("")
  got=$(offered "${words[@]}")
  if [[ $expected == *... ]]; then
    for want in ${expected%...}; do
      [[ " $got " == *" $want "* ]] || { echo "'$line': $want not offered (got: $got)"; failed=1; }
    done
  elif [[ $got != "$expected" ]]; then
    echo "'$line': offered '$got', expected '$expected'"; failed=1
  fi
done <<'CASES'
# Options from the programs' tables, including those added after the first completions.
vorn-client --re|--record --remote --replay --replay-map --replay-rate --request --respond
vorn-client --sch|--schedule --schedule-table
vorn-client --j|--json
vorn-manager --max-|--max-process-connections --max-user-connections
vorn-manager --no|--no-snapshot
vorn-lin-node -|--classic --help --late-ms --latency-ms --link --no-timing --report-header-times --respond --version -h -v
vorn-status-display -pla|-platform -platformpluginpath -platformtheme
# Values: a word list, groups, split "--opt=value", and nothing for a value without a hint.
vorn-client --status-frames |off on
vorn-client --status-frames = o|off on
vorn-status-display -l |de en
vorn-manager --group ro|root...
vorn-client --name |
vorn-client --name -|
CASES
exit $failed
