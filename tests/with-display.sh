#!/bin/sh
# Runs a test command on a virtual display of its own, as large as the largest window needs.
# Without xvfb-run the command runs on whatever display there is; with none, its on-screen
# tests report themselves skipped.
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1920x1440x24" "$@"
fi
exec "$@"
