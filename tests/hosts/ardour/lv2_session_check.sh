#!/usr/bin/env bash
# The LV2 edition in Debian's Ardour 7, without a display: Ardour finds the
# bundle in an LV2_PATH folder, and a session renders through it with a
# factory preset exactly as a session with the VST 2.x edition and the same
# program does.
#
#   lv2_session_check.sh LV2_DIR VST_MODULE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lv2_dir=$(realpath "$1")
module=$(realpath "$2")
uri=http://www.vorelaudio.com/plugins/panoravell
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$here/run.sh" --plugin "lv2:$lv2_dir/Panoravell.lv2=$uri" --program "Wide & Compatible" "$work/lv2" ||
  fail "the session with the LV2 edition failed (see above)"
grep -q '^plugin1 name="Panoravell" maker="Vorel Audio" type=lv2' "$work/lv2/report.txt" ||
  fail "Ardour did not restore the LV2 edition: $(cat "$work/lv2/report.txt")"
"$here/run.sh" --plugin "$module" --program "Wide & Compatible" "$work/vst" ||
  fail "the session with the VST 2.x edition failed (see above)"
sndfile-cmp "$work/lv2/export.wav" "$work/vst/export.wav" ||
  fail "the two editions' sessions render differently"
echo "PASS: Ardour found the LV2 edition and rendered with it as with the VST 2.x edition"
