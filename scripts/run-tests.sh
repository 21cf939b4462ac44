#!/usr/bin/env bash
# Installs the build and test dependencies, fetches JUCE and kissfft, then builds and tests in
# stages, each timed:
#   normal   the Release build and the whole suite (with Ardour's scanner test)
#   asan     the whole suite again, built with Clang (the release's default, or
#            HALVORA_CLANG's version) under AddressSanitizer and
#            UndefinedBehaviorSanitizer; the host tests run as one entry on the
#            instrumented bundle, and Ardour's scanner test is left out
#   tsan     the concurrency tests (names matching Concurrency or Thread) under
#            ThreadSanitizer
#   arm64    the plug-in, the unit tests and the host test cross-built for 64-bit
#            Arm and run under qemu's user-mode emulator (run-arm64-tests.sh);
#            skipped on an arm64 machine, whose normal stage already ran them
#   fuzz     every libFuzzer target for HALVORA_FUZZ_SECONDS seconds (default 60,
#            0 skips it); the inputs it once broke are replayed by ctest always
# Any failure or sanitizer report stops the run with a non-zero status.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$repo/scripts/sanitizer-options.sh"

asan_dir="${build_dir}-asan"
tsan_dir="${build_dir}-tsan"
concurrency_tests='Concurrency|Thread'
llvm="$(llvm_suffix)"
ctest_args=(--output-on-failure --timeout 600 -j "$(nproc)")

# Any report ends the process with an error; leaks are reported too, except the
# few JUCE keeps on purpose until exit (see the suppression file).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="$(lsan_options "$repo")"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1"

stage() {
    local name="$1"
    shift
    echo "==== stage $name"
    local TIMEFORMAT="==== stage $name took %R s wall (CPU: %U s user, %S s system)"
    time "$@"
}

# Ardour is large and only one test needs it: it installs while the normal build
# compiles, and a failed install leaves that test skipped.
start_ardour_install() {
    ardour_log="$(mktemp "${TMPDIR:-/tmp}/halvora-ardour-install.XXXXXX")"
    "$repo/scripts/install-deps.sh" --ardour </dev/null > "$ardour_log" 2>&1 &
    ardour_pid=$!
}

finish_ardour_install() {
    if ! wait "$ardour_pid"; then
        tail -n 20 "$ardour_log"
        echo "Ardour could not be installed: the scanner test will be skipped"
    fi
    rm -f "$ardour_log"
}

configure_sanitizer_build() {
    local dir="$1" sanitizer="$2"
    shift 2
    read_normal_build
    cmake -S "$repo" -B "$dir" -G Ninja "${from_normal_build[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="clang$llvm" -DCMAKE_CXX_COMPILER="clang++$llvm" \
        -DHALVORA_SANITIZER="$sanitizer" \
        -DHALVORA_WARNINGS_AS_ERRORS=ON \
        -DHALVORA_BUILD_BENCHMARKS=OFF "$@"
}

normal_stage() {
    prepare_build
    start_ardour_install
    cmake_build "$build_dir"
    finish_ardour_install
    (cd "$build_dir" && ctest "${ctest_args[@]}")
}

# The normal build's host test runs on the instrumented bundle (see tests/host).
asan_stage() {
    configure_sanitizer_build "$asan_dir" address \
        -DHALVORA_HOST_TEST_EXECUTABLE="$build_dir/tests/host/HalvoraHostTest_artefacts/Release/HalvoraHostTest"
    cmake_build "$asan_dir"
    (cd "$asan_dir" && ctest "${ctest_args[@]}")
}

tsan_stage() {
    configure_sanitizer_build "$tsan_dir" thread
    cmake_build "$tsan_dir" --target HalvoraTests
    (cd "$tsan_dir" && ctest "${ctest_args[@]}" -R "$concurrency_tests")
}

# An emulator can fail in ways that never end (a thread spinning on a lock it lost): the stage
# has a bound, far above the quarter of an hour it takes on two cores.
arm64_stage_minutes=45

arm64_stage() {
    local status=0
    timeout --kill-after=60 "${arm64_stage_minutes}m" "$repo/scripts/run-arm64-tests.sh" || status=$?
    [ $status -ne 124 ] || echo "the arm64 stage did not end within $arm64_stage_minutes minutes: stopped" >&2
    return $status
}

"$repo/scripts/install-deps.sh" --tests
stage normal normal_stage
stage asan asan_stage
stage tsan tsan_stage
stage arm64 arm64_stage
fuzz_seconds="${HALVORA_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
    stage fuzz "$repo/scripts/run-fuzzers.sh" "$asan_dir" "$fuzz_seconds"
else
    echo "==== stage fuzz skipped (HALVORA_FUZZ_SECONDS=0)"
fi
