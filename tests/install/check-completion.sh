#!/usr/bin/env bash
# The bash completion and the manual page of tessara-cli against the program itself: every
# command and option that "tessara-cli ... --help" lists is completed and documented.
# Usage: check-completion.sh CLI_PROGRAM COMPLETION_SCRIPT MAN_SOURCE
set -uo pipefail
cli=$1 completion=$2 man_source=$3
# shellcheck source=/dev/null
source "$completion"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The completions bash would offer for the words of a command line (the last one is completed).
complete_line() {
  COMP_WORDS=(tessara-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessara_cli tessara-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
# The subcommands and long options in one "--help" text.
section_words() {
  awk -v want="$1" '
    /^[A-Za-z].*:$/ { section = $0; next }
    section == want && /^  [^ ]/ {
      n = split($1, names, ",")
      for (i = 1; i <= n; i++) if (want == "Subcommands:" || names[i] ~ /^--/) print names[i]
    }'
}

walk() {
  local path=("$@") help
  help=$("$cli" "${path[@]}" --help) || { fail "tessara-cli ${path[*]} --help"; return; }
  local subs opts
  subs=$(section_words "Subcommands:" <<<"$help")
  opts=$(section_words "Options:" <<<"$help")
  local offered
  offered=$(complete_line "${path[@]}" "")
  for sub in $subs; do
    grep -qx -- "$sub" <<<"$offered" || fail "'tessara-cli ${path[*]} ' does not offer $sub"
  done
  offered=$(complete_line "${path[@]}" "--")
  for opt in $opts; do
    grep -qx -- "$opt" <<<"$offered" || fail "'tessara-cli ${path[*]} --' does not offer $opt"
  done
  # The manual page names each command and its own options.
  if [ ${#path[@]} -gt 0 ]; then
    grep -qF -- "*${path[*]}" "$man_source" || fail "the manual page lacks '${path[*]}'"
  fi
  for opt in $opts; do
    case $opt in --help | --help-all) ;; *)
      grep -qF -- "*$opt*" "$man_source" || fail "the manual page lacks $opt (${path[*]:-global})" ;;
    esac
  done
  for sub in $subs; do walk "${path[@]}" "$sub"; done
}
walk

# Arguments: what follows an option's value, files and folders, a global option after a command.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/docs" && touch "$work/data.txt"
cd "$work" || exit 1
while IFS='|' read -r line expected; do
  read -r -a words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  got=$(complete_line "${words[@]}" | sort | paste -sd' ')
  [ "$got" = "$expected" ] || fail "'tessara-cli $line' offers '$got', not '$expected'"
done <<'CASES'
--data-dir /tmp folders |add list remove
folders add |docs
upload d|data.txt docs
restore run x --to |docs
restore run x --point |
status --j|
--js|--json
backup h|history
hidden |off on
CASES

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "completion and manual page cover every command and option"
