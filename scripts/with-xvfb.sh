#!/usr/bin/env bash
# with-xvfb.sh COMMAND [ARG...]: runs COMMAND on a virtual X server of its own (1280x1024, 24 bits) and
# stops the server afterwards; the exit status is COMMAND's.
#
# The server picks a free display itself and reports it (-displayfd), so any number of window tests,
# also of other build trees, can start at the same moment: picking a display number first and
# starting the server after it races with the next test doing the same. Only local clients reach it.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnholt-xvfb-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
display=
# The server writes its display number once it accepts clients; it closes the pipe if it fails.
read -r -t 60 display <"$work/display" || true
if [ -z "$display" ]; then
  echo "with-xvfb: the virtual X server did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
status=0
DISPLAY=:$display "$@" || status=$?
exit "$status"
