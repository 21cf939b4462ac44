#!/usr/bin/env bash
# Runs every libFuzzer target of an address-sanitizer build (run-tests.sh makes
# one) side by side for a bounded time, from seeds that the processor writes
# itself plus the kept regression inputs, each with HOME in a throw-away folder.
#   run-fuzzers.sh <asan build folder> [seconds per target, default 60]
# A crash fails the run and names its input: keep that file in
# tests/fuzz/regressions/<kind>/, where the unit tests replay it.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/sanitizer-options.sh"
build="$(cd "${1:?usage: $0 <asan build folder> [seconds]}" && pwd)"
seconds="${2:-60}"
fuzz_bin="$build/tests/fuzz"
regressions="$repo/tests/fuzz/regressions"

# target:kind, the kind naming the seed and regression subfolder
targets=(HalvoraFuzzStateChunk:chunk HalvoraFuzzStateXml:xml HalvoraFuzzPresetFile:preset HalvoraFuzzMidi:midi)

work="$(mktemp -d "${TMPDIR:-/tmp}/halvora-fuzz.XXXXXX")"
mkdir -p "$work/crashes"

# A freed block waits in a quarantine of 32 MB rather than 256 MB before it is reused: still
# the frees of many inputs, and a third more inputs per second for fresher memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}:quarantine_size_mb=32"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-$(lsan_options "$repo")}"

HOME="$work/home-seeds" "$fuzz_bin/HalvoraFuzzSeeds" "$work/seeds"

pids=()
for entry in "${targets[@]}"; do
    target="${entry%%:*}" kind="${entry##*:}"
    mkdir -p "$work/corpus/$kind" "$work/home-$kind"
    # New inputs go to the first folder; the others are read only. Each target has a
    # HOME of its own: one writes preset files that another's preset steps would load.
    # Leaks are looked for once, at the end: during the run libFuzzer would run again
    # every input after which JUCE's string pool holds a new name.
    HOME="$work/home-$kind" "$fuzz_bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 -detect_leaks=0 \
        -print_final_stats=1 -artifact_prefix="$work/crashes/$kind-" \
        "$work/corpus/$kind" "$work/seeds/$kind" "$regressions/$kind" > "$work/$kind.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    entry="${targets[$i]}"
    target="${entry%%:*}" kind="${entry##*:}"

    if wait "${pids[$i]}"; then
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$kind.log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$kind.log")
        echo "$target: ${execs:-?} inputs in ${seconds} s, ${rate:-?} per second"
    else
        status=1
        echo "$target FAILED; the end of its log:"
        tail -n 60 "$work/$kind.log"
    fi
done

if [ $status -ne 0 ]; then
    for crash in "$work"/crashes/*; do
        [ -f "$crash" ] || continue
        echo "Input that broke it: $crash ($(stat -c %s "$crash") bytes), base64:"
        head -c 4096 "$crash" | base64
    done
    echo "The fuzz work folder stays for inspection: $work"
    exit 1
fi

rm -rf "$work"
