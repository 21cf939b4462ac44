#!/bin/sh
# Runs a test command with HOME pointing at a new empty folder, removed afterwards.
home=$(mktemp -d "${TMPDIR:-/tmp}/halvora-test-home.XXXXXX") || exit 1
HOME="$home" "$@"
status=$?
rm -rf "$home"
exit $status
