#!/usr/bin/env bash
# Runs a program of an AddressSanitizer build with the LeakSanitizer options the test scripts
# give a checkout whose path holds a space, a colon and a comma, where the sanitizer splits
# options: they must parse, or the sanitizer ends every program at its start.
#   sanitizer-options-test.sh PATH/TO/sanitizer-options.sh PROGRAM [ARG...]
set -u

[ $# -ge 2 ] || { echo "usage: $0 PATH/TO/sanitizer-options.sh PROGRAM [ARG...]" >&2; exit 2; }
source "$1"
shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

checkout="$tmp/My Plugins: one, two"
mkdir -p "$checkout/tests/sanitizers"
echo "# none needed" > "$checkout/tests/sanitizers/lsan.supp"

if ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="$(lsan_options "$checkout")" "$@" >"$tmp/out" 2>&1; then
    echo "ok   a checkout in: $checkout"
else
    echo "FAIL with a checkout in: $checkout"
    tail -n 5 "$tmp/out"
    exit 1
fi
