#!/usr/bin/env bash
# Runs a command with a virtual X display, unless one is already there; with --own first, on a
# display of its own even then (a test program whose windows must not meet another's). The X
# server takes the first free display number and says which once it accepts connections.
#   with-xvfb.sh [--own] COMMAND [ARGUMENT...]
set -euo pipefail
own=0
if [ "${1:-}" = --own ]; then
  own=1
  shift
fi
if { [ -n "${DISPLAY:-}" ] && [ $own = 0 ]; } || ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$ready"' EXIT
number=""
for _ in $(seq 300); do
  number=$(head -n 1 "$ready")
  [ -n "$number" ] && [ "$(wc -l <"$ready")" -ge 1 ] && break
  kill -0 $xvfb_pid 2>/dev/null || break
  number=""
  sleep 0.1
done
if [ -z "$number" ]; then
  echo "with-xvfb.sh: the virtual X server did not start; running without a display" >&2
  "$@"
  exit
fi
DISPLAY=:$number "$@"
