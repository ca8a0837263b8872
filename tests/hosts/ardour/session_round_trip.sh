#!/usr/bin/env bash
# A session comes back exactly, through Debian's Ardour 7 without a display:
# a program is chosen and one of its values edited, the session is saved and
# exported, then reopened. The plug-in's state, which Ardour keeps as the
# plug-in's chunk, must come back whole: saved again after reopening, the
# chunk is the same to the byte (the current program, every value, every
# program's name and values), and it holds the chosen program with the edit.
# A session saved before the plug-in gave chunks (its parameters only) must
# still load as it did: the parameters come back.
#
#   session_round_trip.sh PLUGIN_MODULE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
module=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
chunk_of() { grep -o '<chunk program="[0-9]*">[^<]*</chunk>' "$1" || true; }
# Bytes of a chunk's data as two-digit hex, from offset $2 for $3 bytes.
chunk_bytes() {
  sed 's/<[^>]*>//g' <<<"$1" | base64 -d | od -An -tx1 -v -j "$2" -N "$3" | tr -d ' \n'
}

"$here/run.sh" --plugin "$module" --program "Wide & Compatible" --set Shift=0.25 \
  --snapshot reopened "$work/run" || fail "the session round trip failed (see above)"

saved=$(chunk_of "$work/run/session/harness.ardour")
reopened=$(chunk_of "$work/run/session/reopened.ardour")
[ -n "$saved" ] || fail "Ardour saved no chunk of the plug-in"
[ "$saved" = "$reopened" ] || fail "the chunk changed on its way through the session"
# The bank: "PNRV", version 1, kind 1, then the current program and the slots
# of 28 name bytes and six float values each.
[ "$(chunk_bytes "$saved" 8 4)" = "07000000" ] || fail "the current program is not program 7"
[ "$(chunk_bytes "$saved" $((16 + 7 * 52 + 28 + 4 * 4)) 4)" = "0000803e" ] ||
  fail "program 7 does not hold the edited Shift of 0.25"
[ "$(chunk_bytes "$saved" 16 12)" = "4f6e20546865205065726300" ] || fail "program 0 lost its name"
[ "$(chunk_bytes "$saved" $((16 + 28)) 24)" = "0000803f398e633f0000803f000000000000000000000000" ] ||
  fail "program 0 does not hold its factory values"

# As saved by a build without chunks: the same session with the plug-in's
# values as Ardour writes them for such a plug-in, in place of the chunk.
cp -r "$work/run/session" "$work/old"
values=$(awk '$1 == "plugin1" && $2 == "param" { printf " param-%s=\"%s\"", $3, $NF }' "$work/run/saved.txt")
sed -i "s|<chunk program=\"[0-9]*\">[^<]*</chunk>|<parameters$values/>|" "$work/old/harness.ardour"
grep -q "<parameters param-0=" "$work/old/harness.ardour" || fail "could not write the old session"
(
  source "$work/run/env.sh"
  timeout 120 ardour7-lua "$here/report.lua" "$here/harness.lua" dir="$work/old" name=harness
) >"$work/old.log" 2>&1 || fail "the session without a chunk does not open: $(tail -n 5 "$work/old.log")"
grep '^plugin' "$work/old.log" >"$work/old.txt" || true
diff -u --label saved --label "restored without the chunk" "$work/run/saved.txt" "$work/old.txt" ||
  fail "a session without the chunk does not restore the parameters"
echo "PASS: the program, its edit and every program came back; a session without the chunk loads"
