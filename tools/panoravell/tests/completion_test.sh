#!/usr/bin/env bash
# The bash completion, sourced alone into a plain bash: it registers itself
# for panoravell, completes commands, options, program and parameter names
# (quoted names too), and its names are the ones the plug-in reports.
# Usage: completion_test.sh COMPLETION_SCRIPT TOOL PLUGIN
set -uo pipefail
script=$1
tool=$2
plugin=$3
failed=0

source "$script"
registration=$(complete -p panoravell 2>&1)
if [ "$registration" != "complete -F _panoravell panoravell" ]; then
  echo "FAIL: complete -p panoravell gives: $registration"
  failed=1
fi

# check WANT WORD...: completing the last WORD (as typed, quotes and all;
# bash hands "Invert=on" over as three words) offers WANT, '|' after each.
check() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _panoravell
  local got
  got=$(printf '%s|' "${COMPREPLY[@]}")
  if [ "$got" != "$want" ]; then
    echo "FAIL: [$*] gives [$got], wanted [$want]"
    failed=1
  else
    echo "ok: [$*] -> [$got]"
  fi
}

check 'plot|' panoravell pl
check 'response|image|' panoravell plot ''
check '--program|--plugin|' panoravell info --p
check '--quiet|--help|--json|' panoravell analyze --
check 'Wide & Compatible|Wider Shifter|' panoravell render in.wav out.wav --program Wi
check 'Wide & Compatible|' panoravell render in.wav out.wav --program '"Wide &'
check 'Up To 11|' panoravell render in.wav out.wav --program "'Up\\ To"
check 'Subtle|' panoravell plot response --program Sub
check 'LinearWidth=|' panoravell render in.wav out.wav --set Lin
check 'on|off|' panoravell render in.wav out.wav --set Invert = ''
check 'float|' panoravell render in.wav out.wav --bits f

# The names come from the plug-in: its nine factory programs and six
# parameters, as 'panoravell info' lists them.
info=$(PANORAVELL_PLUGIN=$plugin "$tool" info)
programs=$(sed -n '/^Programs/,/^$/p' <<<"$info" | sed -nE 's/^ +[0-8]  (.*)$/\1/p')
parameters=$(sed -n '/^Parameters/,/^$/p' <<<"$info" | sed -nE 's/^ +[0-9]+  ([A-Za-z]+) .*/\1/p')
if [ "$programs" != "$(printf '%s\n' "${_panoravell_programs[@]}")" ]; then
  echo "FAIL: the factory programs are"; echo "$programs"; failed=1
fi
if [ "$parameters" != "$(printf '%s\n' "${_panoravell_parameters[@]}")" ]; then
  echo "FAIL: the parameters are"; echo "$parameters"; failed=1
fi
[ "$failed" -eq 0 ] && echo "ok: program and parameter names match the plug-in's"
exit "$failed"
