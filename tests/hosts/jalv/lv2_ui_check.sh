#!/usr/bin/env bash
# The LV2 edition's editor in a real LV2 host: jalv, on a JACK server of its
# own with the dummy backend, on the display the test suite gives ($DISPLAY).
#  - The editor appears embedded in jalv's window, on its front face.
#  - A click on the logo turns it to the back; a click on the back picture
#    turns it to the front again.
#  - Dragging a knob changes the parameter the plug-in runs with: LinearWidth,
#    dragged up from 0 with a tone on the left input only, makes the output
#    lopsided, as the plug-in's peak ports (which jalv prints) show.
#
#   lv2_ui_check.sh LV2_DIR BITMAP_DIR
set -euo pipefail
lv2_dir=$(realpath "$1")
bitmaps=$(realpath "$2")
uri=http://www.vorelaudio.com/plugins/panoravell
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/jack.log" ] && tail -n 20 "$work/jack.log" >&2
  [ -f "$work/jalv.log" ] && tail -n 20 "$work/jalv.log" >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

[ -n "${DISPLAY:-}" ] || { echo "[  SKIPPED ] no display"; exit 0; }

# Settings of the test's own, where this month's news prompt was shown
# already, so that the editor opens on its front face.
export HOME="$work" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Vorel Audio"
month=$(date +%-m)
year=$(date +%Y)
printf 'vorel-settings 1\ni RMD=%d\n' $(((month * 19 + year * 17) ^ 0x2B5E3C9)) \
  >"$XDG_CONFIG_HOME/Vorel Audio/settings"

# One name for every run: each server name takes a slot of JACK's registry,
# and JACK has only a few.
export JACK_DEFAULT_SERVER=panoravell-test JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 44100 -p 256 >"$work/jack.log" 2>&1 &
pids+=($!)
wait_for 100 jack_lsp || fail "the JACK server did not start"

export LV2_PATH="$lv2_dir:/usr/lib/lv2"
jalv.gtk3 --print-controls -c width=0 -c linear_width=0 "$uri" >"$work/jalv.log" 2>&1 &
pids+=($!)
wait_for 200 jack_lsp Panoravell:in_left || fail "jalv did not load the plug-in"

# The editor's own window: a child of jalv's at the editor's size.
editor_window() {
  xwininfo -root -tree | awk -v size="$1" '$0 ~ " " size "\\+" { print $1; exit }' | grep .
}
wait_for 200 editor_window 288x189 || fail "no editor window of 288 x 189 in jalv's"
editor=$(editor_window 288x189)
origin() {
  xwininfo -id "$editor" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    END { print x, y }'
}
# The host may still move the editor while it lays its window out (under load
# it does so after the editor appeared): every look and click asks where the
# editor is now.
locate() { read -r ox oy < <(origin); }

# A pixel of the editor's window, and of the face picture the face shows.
shown() { import -window root -crop "1x1+$((ox + $1))+$((oy + $2))" -depth 8 txt:- | tail -n1 | awk '{ print $3 }'; }
art() { convert "$bitmaps/$1.bmp" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n1 | awk '{ print $3 }'; }
# Points of each face that no control covers.
face_shows() {
  local id=$1 points=("140 20" "20 170" "200 180" "250 30")
  locate
  for point in "${points[@]}"; do
    # shellcheck disable=SC2086
    [ "$(shown $point)" = "$(art "$id" $point)" ] || return 1
  done
}
# What the editor shows against what the face should, point by point.
face_diff() {
  local point
  locate
  for point in "140 20" "20 170" "200 180" "250 30"; do
    # shellcheck disable=SC2086
    echo "at $point: shown $(shown $point), face $(art "$1" $point)" >&2
  done
  xwininfo -root -tree >&2
}
click() {
  locate
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
}

wait_for 100 face_shows 130 || { face_diff 130; fail "the front face does not show"; }
click 100 20
wait_for 100 face_shows 133 || fail "a click on the logo did not turn the editor to the back"
click 20 180
wait_for 100 face_shows 130 || fail "a click on the back did not turn the editor to the front"

# A tone on the left input alone. With LinearWidth at 0 both outputs carry
# the mid signal, equally loud.
jack_metro -n metro -b 1200 -D 40 -f 300 -A 0.5 >/dev/null 2>&1 &
pids+=($!)
wait_for 100 jack_connect metro:1200_bpm Panoravell:in_left || fail "cannot feed the tone to the plug-in"
peak() { awk -v port="peak_$1" '$1 == port { v = $3 } END { print v + 0 }' "$work/jalv.log"; }
lopsided() { awk -v l="$(peak left)" -v r="$(peak right)" -v at="$1" 'BEGIN { exit !(l > 0.05 && r < at * l) }'; }
balanced() { awk -v l="$(peak left)" -v r="$(peak right)" 'BEGIN { exit !(l > 0.05 && r > 0.9 * l) }'; }
wait_for 100 balanced || fail "the mid signal does not reach both outputs ($(peak left), $(peak right))"

# Open the panel and drag LinearWidth up, in a straight line (Alt) for 80
# pixels: about 40 %.
click 267 10
wait_for 100 editor_window 450x189 || fail "the panel did not open"
editor=$(editor_window 450x189)
locate
xdotool mousemove $((ox + 397)) $((oy + 70)) keydown alt mousedown 1
for y in 60 50 40 30 20 10 0 -10; do
  xdotool mousemove $((ox + 397)) $((oy + y)) sleep 0.05
done
xdotool mouseup 1 keyup alt
wait_for 100 lopsided 0.5 ||
  fail "dragging LinearWidth changed nothing the plug-in does ($(peak left), $(peak right))"
echo "PASS: embedded, turned over and back, LinearWidth reached the plug-in"
