#!/usr/bin/env bash
# The man page and --help name the same options, the man page every command
# of --help, and both the same exit statuses.
# Usage: man_page_test.sh TOOL MAN_PAGE
set -euo pipefail
tool=$1
page=$2
failed=0

help=$("$tool" --help)
# Plain text: no overstriking, no hyphenation, one long line per paragraph.
man=$(groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$page")

# Options of other programs ("cmake --install") are not the tool's.
options() { sed -E 's/cmake --[a-z-]+//g' | grep -oE -- '(^|[^[:alnum:]_-])--?[a-z][a-z-]*' | sed -E 's/^[^-]*//' | sort -u; }
commands() { grep -oE 'panoravell [a-z]+' | sed 's/^panoravell //' | sort -u; }
# "0 done, 1 failed, ..." in --help; the numbers that head the items of the
# man page's EXIT STATUS section.
help_statuses() { sed -n '/^Exit status:/,/^$/p' | grep -oE '(^|[ ,])[0-9]+ [a-z]' | grep -oE '[0-9]+' | sort -u; }
man_statuses() { sed -n '/^EXIT STATUS/,/^[A-Z]/p' | grep -oE '^ +[0-9]+ ' | tr -d ' ' | sort -u; }

compare() {
  local what=$1 from_help=$2 from_man=$3
  if [ "$from_help" != "$from_man" ]; then
    echo "FAIL: the $what differ (< --help, > man page):"
    diff <(echo "$from_help") <(echo "$from_man") | grep '^[<>]' || true
    failed=1
  else
    echo "ok: $what: $(tr "\n" " " <<<"$from_help")"
  fi
}

compare options "$(options <<<"$help")" "$(options <<<"$man")"
missing=$(comm -23 <(commands <<<"$help") <(commands <<<"$man"))
if [ -n "$missing" ]; then
  echo "FAIL: commands of --help missing from the man page: $(tr "\n" " " <<<"$missing")"
  failed=1
else
  echo "ok: commands: $(commands <<<"$help" | xargs)"
fi
compare "exit statuses" "$(help_statuses <<<"$help")" "$(man_statuses <<<"$man")"
[ -n "$(help_statuses <<<"$help")" ] || { echo "FAIL: no exit statuses found in --help"; failed=1; }

# groff's own complaints about the page.
warnings=$(groff -man -Tascii -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "FAIL: groff warns: $warnings"
  failed=1
fi
exit "$failed"
