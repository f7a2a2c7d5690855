#!/usr/bin/env bash
# Runs a command on an Xvfb display of its own, which it stops after; the command's status is its own.
#   scripts/run-on-xvfb.sh command [arguments...]
# A loaded machine may take long to bring the display up: it is waited for while Xvfb lives, up to
# ORVANE_XVFB_WAIT seconds (300). An Xvfb that ends, or does not answer in that time, stops the run
# with a message and Xvfb's own output, and the command does not run.
set -euo pipefail
limit=${ORVANE_XVFB_WAIT:-300}
runtime=$(mktemp -d)
chmod 700 "$runtime"
: >"$runtime/display"
# -displayfd writes the display's number once the server takes connections.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$runtime/display" >"$runtime/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -rf "$runtime"' EXIT

stop() {
  echo "$(basename "$0"): $1; Xvfb said:" >&2
  cat "$runtime/xvfb.log" >&2
  exit 1
}
number=
start=$SECONDS
# The number is whole once its line has ended.
until IFS= read -r number <"$runtime/display"; do
  kill -0 $xvfb 2>/dev/null || stop "Xvfb ended before its display was ready"
  [ $((SECONDS - start)) -lt "$limit" ] || stop "Xvfb's display was not ready after $limit s (ORVANE_XVFB_WAIT)"
  sleep 0.2
done
[[ $number =~ ^[0-9]+$ ]] || stop "Xvfb gave no display number (it wrote \"$number\")"

export DISPLAY=":$number"
export XDG_RUNTIME_DIR=$runtime
status=0
"$@" || status=$?
exit $status
