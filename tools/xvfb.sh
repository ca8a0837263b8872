# Sourced by the test scripts: a private X server for the tests labelled
# display.
# Usage: with_xvfb COMMAND...  runs COMMAND with DISPLAY naming a fresh Xvfb
# on a free display number, then stops the server; returns COMMAND's status.
with_xvfb() {
  local dir pid status=0 number="" i
  dir=$(mktemp -d)
  # -displayfd picks a free number and reports it once the server listens;
  # -noreset keeps it from refusing clients while it restarts after the last
  # one left.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
  pid=$!
  for i in $(seq 100); do
    number=$(head -n1 "$dir/display" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    kill "$pid" 2>/dev/null || true
    rm -rf "$dir"
    return 1
  fi
  DISPLAY=":$number" "$@" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
  return "$status"
}
