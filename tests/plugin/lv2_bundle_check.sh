#!/usr/bin/env bash
# The LV2 bundle as hosts see it: lv2_validate finds no error in its
# description, lilv lists its ports and the nine factory presets, and each
# preset applied by lilv's own host (lv2apply, one frame at a time) renders
# the demo input exactly as the VST 2.x plug-in does through the render tool
# with the same program at the same block length.
#
#   lv2_bundle_check.sh BUNDLE_PARENT_DIR PANORAVELL_TOOL VST_MODULE
set -euo pipefail
lv2_dir=$1
tool=$2
vst=$3
bundle="$lv2_dir/Panoravell.lv2"
uri=http://www.vorelaudio.com/plugins/panoravell
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LV2_PATH="$lv2_dir:/usr/lib/lv2"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

validation=$(lv2_validate "$bundle"/*.ttl 2>&1) || true
grep -q "Found 0 errors" <<<"$validation" || fail "lv2_validate: $validation"

# A host without a display loads the signal path without X11 or cairo.
if ldd "$bundle/Panoravell_dsp.so" | grep -Eq "lib(X11|xcb|cairo)"; then
  fail "the signal path's binary needs a display library: $(ldd "$bundle/Panoravell_dsp.so")"
fi

info=$(lv2info "$uri" 2>/dev/null) || fail "lv2info does not find $uri"
for symbol in in_left in_right out_left out_right width resolution linear_width invert shift \
  dynamics peak_left peak_right; do
  grep -q "Symbol: *$symbol\$" <<<"$info" || fail "lv2info lists no port $symbol"
done
grep -q "Class: *Spatial" <<<"$info" || fail "not listed as a spatial plug-in"
presets=("On The Perc" "Pads Only" "Phased Out" "Spectral Shifter" "Subtle" "Tweak" "Up To 11"
  "Wide & Compatible" "Wider Shifter")
for name in "${presets[@]}"; do
  grep -qF "$name" <<<"$info" || fail "lv2info lists no preset \"$name\""
done
grep -A7 "Symbol: *linear_width" <<<"$info" | grep -q "Maximum: *200" ||
  fail "LinearWidth does not reach 200 %"

# lv2apply, behind the runtime a sanitized module needs (LV2_HOST_PRELOAD),
# whose leak report would be lilv's, not ours.
lv2apply_host() {
  if [ -n "${LV2_HOST_PRELOAD:-}" ]; then
    LD_PRELOAD=$LV2_HOST_PRELOAD ASAN_OPTIONS=detect_leaks=0 lv2apply "$@"
  else
    lv2apply "$@"
  fi
}

"$tool" demo --out "$work" -q --plugin "$vst"
for program in "${!presets[@]}"; do
  name=${presets[$program]}
  # The preset's port values, as its description gives them.
  args=$(awk -v label="$name" '
    /rdfs:label/ { inside = index($0, "\"" label "\"") > 0 }
    inside && /lv2:symbol/ { gsub(/[";]/, "", $2); symbol = $2 }
    inside && /pset:value/ { printf "-c %s %s ", symbol, $2 }' "$bundle/presets.ttl")
  [ -n "$args" ] || fail "no values for the preset \"$name\""
  # shellcheck disable=SC2086
  lv2apply_host -i "$work/demo-input.wav" -o "$work/lv2.wav" $args "$uri" >/dev/null ||
    fail "lv2apply failed on \"$name\""
  "$tool" render "$work/demo-input.wav" "$work/vst.wav" --plugin "$vst" --program "$program" \
    --block 1 --no-tail --bits float --no-analysis -q
  sndfile-cmp "$work/lv2.wav" "$work/vst.wav" >/dev/null ||
    fail "\"$name\" sounds different through LV2: $(sndfile-cmp "$work/lv2.wav" "$work/vst.wav" 2>&1)"
  echo "\"$name\": identical"
done
echo "PASS"
