#!/usr/bin/env bash
# The render tool through the CLAP edition: every factory program, at block
# lengths from one frame to 4096, renders the demo input exactly as through
# the VST 2.x module, and `info` names the same programs and parameters.
#
#   clap_render_check.sh PANORAVELL_TOOL VST_MODULE CLAP_MODULE
set -euo pipefail
tool=$1
vst=$2
clap=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$tool" demo --out "$work" -q --plugin "$vst"
for block in 1 64 512 4096; do
  for program in 0 1 2 3 4 5 6 7 8; do
    for format in vst clap; do
      plugin=$vst
      [ "$format" = clap ] && plugin=$clap
      "$tool" render "$work/demo-input.wav" "$work/$format.wav" --plugin "$plugin" \
        --program "$program" --block "$block" --bits float --no-analysis -q 2>/dev/null ||
        fail "rendering program $program in blocks of $block through $plugin"
    done
    # The audio, not the files: their tags carry the time of the render.
    sndfile-cmp "$work/vst.wav" "$work/clap.wav" >/dev/null ||
      fail "program $program in blocks of $block: $(sndfile-cmp "$work/vst.wav" "$work/clap.wav" 2>&1)"
  done
  echo "blocks of $block: all nine programs identical"
done

# The factory programs by name, the parameters by name with their values
# and texts, as the tool shows them (the VST 2.x module has eleven more
# program slots, each "Default").
listing() {
  "$tool" info --plugin "$1" --program "Wide & Compatible" |
    awk '/^Programs/ { on = 1; next } /^Parameters/ { on = 2; next }
         on == 1 && NF && $1 < 9 { print } on == 2 && $1 ~ /^[0-9]+$/ { print $2, $3, $4 }'
}
diff <(listing "$vst") <(listing "$clap") ||
  fail "info differs between the editions"
echo "PASS"
