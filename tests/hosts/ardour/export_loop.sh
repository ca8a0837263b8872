#!/usr/bin/env bash
# Exports harness sessions again and again with ardour7-export and counts how
# the runs end, to tell an intermittent failure of the host from one that
# follows the plug-in: give it sessions that differ only in their plug-ins
# (made by run.sh) and it takes them in turn, so that the load of the machine
# at any moment falls on all of them alike.
#
# Usage: tests/hosts/ardour/export_loop.sh [options] WORKDIR...
#
#   WORKDIR         a folder run.sh made (its session, environment and export)
#   --runs N        exports of each session (default 50)
#   --timeout S     a run that takes longer has hung (default 120; one
#                   export of run.sh's default session takes about 3 s)
#   --wrapper CMD   runs each export under CMD, e.g.
#                   'valgrind --error-exitcode=99 --trace-children=yes'
#
# A run is good when ardour7-export exits with 0, prints no heap-corruption
# message of glibc and no sanitizer or valgrind report, and writes a file of
# the same size as run.sh's export. Every run has a line in
# WORKDIR/loop/runs.txt; the others keep their output in run-NNN.log, and
# when gdb is installed, the stacks of all threads in run-NNN.bt: from the
# core file of a crash, or from the process itself before a hung run is
# killed. The environment passes through (ASAN_OPTIONS, UBSAN_OPTIONS,
# GLIBC_TUNABLES, LD_PRELOAD; run.sh's --preload is used too); a plug-in
# built with ASan turns core files off unless ASAN_OPTIONS holds
# disable_coredump=0. Prints one summary line per session; exit status 0
# when every run was good.
set -euo pipefail

runs=50
timeout=120
wrapper=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --wrapper) wrapper=$2; shift 2 ;;
    -*) sed -n '/^# Usage/,/^# A run/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--runs N] [--timeout S] [--wrapper CMD] WORKDIR..." >&2; exit 2; }
dirs=()
for d in "$@"; do
  d=$(realpath "$d")
  [ -f "$d/env.sh" ] && [ -f "$d/export.wav" ] || { echo "$d: run run.sh first" >&2; exit 2; }
  rm -rf "$d/loop"
  mkdir -p "$d/loop"
  dirs+=("$d")
done
have_gdb=0
command -v gdb >/dev/null && have_gdb=1
# ardour7-export is a shell script that runs the program of the same name
# beside itself; gdb needs the program to read a core file.
program=$(dirname "$(readlink -f "$(command -v ardour7-export)")")/ardour7-export

heap='corrupted|double free|free\(\): invalid|malloc\(\): |munmap_chunk|malloc_consolidate|realloc\(\): |tcache'
sanitizer='AddressSanitizer|LeakSanitizer|runtime error:|ERROR SUMMARY: [1-9]'
declare -A count=() seconds=()

# Usage: export_once WORKDIR NNN; sets result to the findings, "good" if none.
export_once() {
  local dir=$1 n=$2
  local log=$dir/loop/run-$n.log out=$dir/loop/run-$n.wav bt=$dir/loop/run-$n.bt
  local start=$SECONDS status=0 hung=0 waiter exporter=""
  rm -f "$dir"/loop/core* "$dir/loop/pid"
  # The exporter runs under a subshell that waits for it, so that a crash
  # ends up in the log rather than as a notice of this shell's.
  (
    cd "$dir/loop"
    source "$dir/env.sh"
    [ -n "$HARNESS_PRELOAD" ] && export LD_PRELOAD=$HARNESS_PRELOAD
    [ "$have_gdb" -eq 1 ] && ulimit -c unlimited
    # shellcheck disable=SC2086
    $wrapper ardour7-export -b float -o "$out" "$HARNESS_SESSION" harness &
    echo $! >"$dir/loop/pid"
    wait $!
  ) >"$log" 2>&1 &
  waiter=$!
  while kill -0 "$waiter" 2>/dev/null; do
    if [ $((SECONDS - start)) -ge "$timeout" ]; then
      hung=1
      exporter=$(cat "$dir/loop/pid" 2>/dev/null || true)
      if [ -n "$exporter" ]; then
        [ "$have_gdb" -eq 1 ] && timeout 60 gdb -p "$exporter" -batch -ex "thread apply all bt" >"$bt" 2>&1
        kill -KILL "$exporter" 2>/dev/null || true
      fi
      break
    fi
    sleep 0.2
  done
  wait "$waiter" || status=$?
  rm -f "$dir/loop/pid"
  seconds[$dir]=$((${seconds[$dir]:-0} + SECONDS - start))

  local findings=()
  if [ "$hung" -eq 1 ]; then
    findings+=(hang)
  elif [ "$status" -gt 128 ]; then
    findings+=("SIG$(kill -l $((status - 128)))")
  elif [ "$status" -ne 0 ]; then
    findings+=("exit-$status")
  fi
  grep -qE "$heap" "$log" && findings+=(heap-message)
  grep -qE "$sanitizer" "$log" && findings+=(sanitizer-report)
  if [ ! -f "$out" ] || [ "$(stat -c %s "$out")" -ne "$(stat -c %s "$dir/export.wav")" ]; then
    findings+=(wrong-output)
  fi
  local core
  for core in "$dir"/loop/core*; do
    [ -f "$core" ] || continue
    timeout 120 gdb -batch -ex "thread apply all bt" "$program" "$core" >"$bt" 2>&1 || true
    rm -f "$core"
  done
  rm -f "$out"
  if [ ${#findings[@]} -eq 0 ]; then
    rm -f "$log" "$bt"
    findings=(good)
  elif grep -q '^\* Done\.' "$log"; then
    # The exporter had finished its work before it failed.
    findings+=(after-done)
  fi
  result="${findings[*]}"
}

for i in $(seq -f %03g "$runs"); do
  for dir in "${dirs[@]}"; do
    export_once "$dir" "$i"
    findings=$result
    for f in $findings; do count[$dir|$f]=$((${count[$dir|$f]:-0} + 1)); done
    echo "run $i $findings" >>"$dir/loop/runs.txt"
    [ "$findings" = good ] || echo "$(basename "$dir") run $i: $findings" >&2
  done
done

all_good=1
for dir in "${dirs[@]}"; do
  line="$(basename "$dir"): $runs runs, $((${seconds[$dir]} / runs)) s each:"
  for key in $(printf '%s\n' "${!count[@]}" | grep -F "$dir|" | sort); do
    line+=" ${key#*|}=${count[$key]}"
  done
  echo "$line" | tee "$dir/loop/summary.txt"
  [ "${count[$dir|good]:-0}" -eq "$runs" ] || all_good=0
done
[ "$all_good" -eq 1 ]
