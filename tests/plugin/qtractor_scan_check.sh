#!/usr/bin/env bash
# A real host lists the CLAP edition: Qtractor's plug-in scanner (the helper
# Qtractor runs to list plug-ins, which creates and initialises each one)
# finds Panoravell with a stereo pair in and out, no MIDI, and seven
# parameters.
#
#   qtractor_scan_check.sh QTRACTOR_PLUGIN_SCAN CLAP_MODULE
set -euo pipefail
scanner=$1
clap=$2
listing=$(echo "CLAP:$clap" | timeout 60 "$scanner" 2>&1) || true
echo "$listing"
# CLAP|name|audio in:out|MIDI in:out|parameters in:out|flags|file|index|id
awk -F'|' -v file="$clap" '
  $1 == "CLAP" && $2 == "Panoravell" && $3 == "2:2" && $4 == "0:0" && $5 == "7:0" &&
    $7 == file { found = 1 }
  END { exit !found }' <<<"$listing" || {
  echo "FAIL: Qtractor's scanner does not list Panoravell as a stereo effect with seven parameters" >&2
  exit 1
}
echo "PASS"
