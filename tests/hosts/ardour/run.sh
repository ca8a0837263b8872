#!/usr/bin/env bash
# A session round trip through Ardour 7 without a display or a sound card:
# makes a session with one stereo audio track playing a test WAV through the
# plug-ins given, exports it with ardour7-export, reopens it and compares the
# plug-ins' state as Ardour restores it with the state it saved.
#
# Usage: tests/hosts/ardour/run.sh [options] WORKDIR
#
#   --plugin [FORMAT:]PATH[=ID]  a plug-in for the track, first at the top;
#                      repeat for more. FORMAT is lxvst (a Linux VST 2.x
#                      module, the default for a .so) or lv2 (a bundle
#                      folder, the default for a .lv2). ID names the plug-in
#                      in PATH, needed for LV2: its URI (or its name).
#                      Default: out/release/Panoravell.so
#   --no-plugin        the track without any plug-in
#   --program P        load preset/program P (number or name) of the first
#   --set NAME=VALUE   set a parameter of the first (label or number; host
#                      units: 0..1 for VST 2.x); repeatable
#   --deactivate       keep the first plug-in in the session, but inactive
#   --seconds S        length of the generated test signal (default 3)
#   --rate HZ          its sample rate, which the session takes (default 48000)
#   --wav FILE         a stereo WAV of your own instead of the test signal
#   --attempts N       exports to try before giving up (default 3; see below)
#   --snapshot NAME    once reopened, save the session again as the snapshot
#                      NAME (session/NAME.ardour), as Ardour then sees it
#   --preload LIB      LD_PRELOAD for every Ardour process, e.g. glibc's
#                      checking allocator /lib/x86_64-linux-gnu/libc_malloc_debug.so.0
#                      (with GLIBC_TUNABLES=glibc.malloc.check=3)
#
# The environment passes through, so a plug-in built with
# -DPANORAVELL_SANITIZE="address;undefined" loads with
#   ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1
# Its own code is then checked (UBSan fully, ASan on its stack and globals;
# heap blocks come from glibc's malloc, as the host's interceptors are not
# ASan's). Preloading the ASan runtime instead would check everything, but on
# Debian 12 it hangs any program that links gnutls (Ardour, curl, wget) at
# startup in glibc's locale locks, before a plug-in is loaded.
#
# WORKDIR must be new or empty, or one this script made before (it is then
# emptied). It ends up holding: home/ (the private HOME, with Ardour's config
# and plug-in cache), session/ (the session "harness"), input.wav, export.wav,
# saved.txt and restored.txt (the plug-ins' state before saving and after
# reopening), env.sh (the environment, for export_loop.sh) and logs/.
# Exit status 0 when every step worked, the export has the input's length,
# is not silent and holds only numbers, and the restored state equals the
# saved one.
#
# ardour7-export of Debian's Ardour 7.3 fails now and then by itself: it
# aborts with a glibc heap-corruption message or hangs while starting the
# export, with or without plug-ins (export_loop.sh measures it). A failed
# export is tried again, up to --attempts in all; each failed attempt is
# reported and its log kept as logs/export-N.log.
#
# How Ardour is driven (Debian's ardour 7.3):
# - Every process gets HOME and XDG_CONFIG_HOME/XDG_CACHE_HOME/XDG_DATA_HOME
#   under WORKDIR/home, so no user setting or plug-in cache leaks in. The
#   headless tools choose the "None (Dummy)" backend themselves (it runs
#   without a sound card; Ardour's Lua AudioEngine:available_backends() does
#   not list it unless the config says hide-dummy-backend=0).
# - LXVST_PATH (the folders of the lxvst plug-ins) replaces Ardour's Linux
#   VST search path, which does not include ~/.vst; LV2_PATH the same for
#   LV2 bundles (Debian keeps Ardour's own LV2 plug-ins in /usr/lib/lv2, so
#   they are missing too unless a bundle there is given). Both point at an
#   empty folder when no plug-in of the kind is given.
# - The headless tools only read the plug-in cache, never scan, so each
#   lxvst module is scanned first with Ardour's ardour-vst-scanner, which
#   writes the cache entry into home/.cache/ardour7/vst. LV2 needs no scan.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
ardour_lib=/usr/lib/ardour7
source "$root/tools/packages.sh"

usage() {
  sed -n '/^# Usage/,/^# WORKDIR/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

plugins=()
no_plugin=0
program=""
sets=()
deactivate=0
seconds=3
rate=48000
wav=""
preload=""
attempts=3
snapshot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --plugin) plugins+=("$2"); shift 2 ;;
    --no-plugin) no_plugin=1; shift ;;
    --program) program=$2; shift 2 ;;
    --set) sets+=("$2"); shift 2 ;;
    --deactivate) deactivate=1; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --wav) wav=$(realpath "$2"); shift 2 ;;
    --attempts) attempts=$2; shift 2 ;;
    --snapshot) snapshot=$2; shift 2 ;;
    --preload) preload=$(realpath "$2"); shift 2 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage
require_packages "${ARDOUR_PACKAGES[@]}"

work=$1
if [ -e "$work" ] && [ -n "$(ls -A "$work")" ]; then
  [ -f "$work/.ardour-harness" ] || { echo "$work is not empty and not a harness folder" >&2; exit 2; }
  rm -rf "${work:?}"/* "$work"/.ardour-harness
fi
mkdir -p "$work"
work=$(realpath "$work")
touch "$work/.ardour-harness"
mkdir -p "$work/home/.config" "$work/home/.cache" "$work/home/.local/share" "$work/logs" "$work/none"

if [ "$no_plugin" -eq 1 ]; then
  [ ${#plugins[@]} -eq 0 ] || { echo "--no-plugin with --plugin" >&2; exit 2; }
elif [ ${#plugins[@]} -eq 0 ]; then
  plugins=("$root/out/release/Panoravell.so")
fi
specs=()
lxvst_files=()
lxvst_dirs=()
lv2_dirs=()
add_dir() { # LIST-NAME DIR: appends DIR unless the list holds it
  local -n list=$1
  local d
  for d in "${list[@]}"; do [ "$d" = "$2" ] && return; done
  list+=("$2")
}
for p in "${plugins[@]}"; do
  format=""
  case "$p" in
    lxvst:*|lv2:*) format=${p%%:*}; p=${p#*:} ;;
  esac
  id=""
  case "$p" in
    *=*) id=${p#*=}; p=${p%%=*} ;;
  esac
  [ -e "$p" ] || { echo "no plug-in at $p" >&2; exit 1; }
  p=$(realpath "$p")
  if [ -z "$format" ]; then
    case "$p" in
      *.so) format=lxvst ;;
      *.lv2) format=lv2 ;;
      *) echo "$p: say lxvst: or lv2:" >&2; exit 2 ;;
    esac
  fi
  # Ardour lists an LV2 plug-in by its URI only, without the bundle.
  [ "$format" = lv2 ] && [ -z "$id" ] && { echo "$p: name the plug-in: =URI" >&2; exit 2; }
  specs+=("plugin=$format:${id:-$p}")
  if [ "$format" = lxvst ]; then
    lxvst_files+=("$p")
    add_dir lxvst_dirs "$(dirname "$p")"
  else
    add_dir lv2_dirs "$(dirname "$p")"
  fi
done

join() { local IFS=:; echo "$*"; }
{
  echo "export HOME='$work/home'"
  echo "export XDG_CONFIG_HOME='$work/home/.config'"
  echo "export XDG_CACHE_HOME='$work/home/.cache'"
  echo "export XDG_DATA_HOME='$work/home/.local/share'"
  echo "export LXVST_PATH='$( [ ${#lxvst_dirs[@]} -gt 0 ] && join "${lxvst_dirs[@]}" || echo "$work/none")'"
  echo "export LV2_PATH='$( [ ${#lv2_dirs[@]} -gt 0 ] && join "${lv2_dirs[@]}" || echo "$work/none")'"
  echo "export VST3_PATH='$work/none'"
  echo "HARNESS_PRELOAD='$preload'"
  echo "HARNESS_SESSION='$work/session'"
} >"$work/env.sh"

# Runs an Ardour tool in the harness's environment, its output into a log.
# Usage: in_ardour SECONDS LOG COMMAND...  (SECONDS: how long before it has hung)
in_ardour() {
  local seconds=$1 log=$2
  shift 2
  (
    source "$work/env.sh"
    [ -n "$HARNESS_PRELOAD" ] && export LD_PRELOAD=$HARNESS_PRELOAD
    exec timeout --kill-after=10 "$seconds" "$@"
  ) >"$log" 2>&1
}
describe_status() { # STATUS: what an exit status means
  if [ "$1" -eq 124 ]; then echo "hung"
  elif [ "$1" -gt 128 ]; then echo "killed by SIG$(kill -l $(($1 - 128)))"
  else echo "exit status $1"
  fi
}
step() { # NAME LOG COMMAND...: runs it, says how long it took, fails loudly
  local name=$1 log=$2 start=$SECONDS status=0
  shift 2
  in_ardour "${HARNESS_TIMEOUT:-600}" "$log" "$@" || status=$?
  echo "$name: $((SECONDS - start)) s" >&2
  if [ "$status" -ne 0 ]; then
    echo "$name failed ($(describe_status "$status")); the end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

for f in "${lxvst_files[@]}"; do
  step "scan $(basename "$f")" "$work/logs/scan-$(basename "$f").log" \
    env LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst-scanner" -f "$f"
done
# Ardour stamps its cache entries to the whole second and takes one older
# than its module for stale: a module built in the second of its scan would
# not be listed.
if [ ${#lxvst_files[@]} -gt 0 ]; then
  sleep 1
  touch "$work"/home/.cache/ardour7/vst/*.v2i
fi

session_args=(dir="$work/session" name=harness)
if [ -n "$wav" ]; then
  session_args+=(wav="$wav")
else
  session_args+=(wav="$work/input.wav" seconds="$seconds" rate="$rate")
fi
session_args+=("${specs[@]}")
[ -n "$program" ] && session_args+=(program="$program")
for s in "${sets[@]}"; do session_args+=(set="$s"); done
[ "$deactivate" -eq 1 ] && session_args+=(deactivate=1)
step session "$work/logs/session.log" ardour7-lua "$here/session.lua" "$here/harness.lua" "${session_args[@]}"
grep '^plugin' "$work/logs/session.log" >"$work/saved.txt" || true

# One export takes a few seconds; a hung one is given up after two minutes.
attempt=1
while true; do
  start=$SECONDS
  status=0
  rm -f "$work/export.wav"
  in_ardour "${HARNESS_EXPORT_TIMEOUT:-120}" "$work/logs/export.log" \
    ardour7-export -b float -o "$work/export.wav" "$work/session" harness || status=$?
  echo "export: $((SECONDS - start)) s" >&2
  [ "$status" -eq 0 ] && [ -s "$work/export.wav" ] && break
  mv "$work/logs/export.log" "$work/logs/export-$attempt.log"
  last=$(tr '\r' '\n' <"$work/logs/export-$attempt.log" | grep -v '^\* ' | grep . | tail -n 1 || true)
  echo "export attempt $attempt failed ($(describe_status "$status"))${last:+: $last}" >&2
  [ "$attempt" -lt "$attempts" ] || exit 1
  attempt=$((attempt + 1))
done

step report "$work/logs/report.log" ardour7-lua "$here/report.lua" "$here/harness.lua" \
  dir="$work/session" name=harness export="$work/export.wav" ${snapshot:+save="$snapshot"}
grep -E '^(track|plugin[0-9]+|export) ' "$work/logs/report.log" | tee "$work/report.txt"
grep '^plugin' "$work/logs/report.log" >"$work/restored.txt" || true

failed=0
frames=$(sed -n 's/^track .* frames=\([0-9]*\) .*/\1/p' "$work/report.txt" | head -n1)
exported=$(sed -n 's/^export .* frames=\([0-9]*\) .*/\1/p' "$work/report.txt")
if [ -z "$frames" ] || [ "$frames" != "$exported" ]; then
  echo "the export has ${exported:-no} frames, the track ${frames:-none}" >&2
  failed=1
fi
if grep -qE '^export .*peak_dbfs=-inf,-inf' "$work/report.txt"; then
  echo "the export is silent" >&2
  failed=1
fi
if grep -qE '^export .* nonfinite=[1-9]' "$work/report.txt"; then
  echo "the export holds samples that are not numbers" >&2
  failed=1
fi
if diff -u --label saved --label restored "$work/saved.txt" "$work/restored.txt" >"$work/logs/state.diff"; then
  echo "the restored plug-in state equals the saved one" >&2
else
  echo "the restored plug-in state differs from the saved one:" >&2
  cat "$work/logs/state.diff" >&2
  failed=1
fi
exit "$failed"
