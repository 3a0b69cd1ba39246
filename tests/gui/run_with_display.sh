#!/bin/sh
# Runs a test program that opens windows: on a private X server (xvfb-run)
# when one can be started, else on the current display. Without either the
# tests are reported as skipped (exit status 77), never as passed.
if command -v xvfb-run >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
echo "SKIPPED: no X display for the window tests: install xvfb and xauth (scripts/setup) or set DISPLAY" >&2
exit 77
