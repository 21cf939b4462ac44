#!/usr/bin/env bash
# The test command's arm64 stage: cross-builds the plug-in, the unit tests and the host test for
# 64-bit Arm with Debian's cross compiler, against a sysroot of Debian's arm64 packages
# (fetch-arm64-sysroot.sh), into the normal build's folder with -arm64 appended, and runs them
# all through ctest under qemu's user-mode emulator, each test with a fresh HOME, the on-screen
# ones on a virtual display. The emulator is called by name, not registered with the kernel.
# It takes JUCE and juceaide from the normal build, configuring that first when it is missing.
# On an arm64 machine the other stages already built and ran everything natively: it says so
# and does nothing.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if machine_is_arm64; then
    echo "arm64 stage skipped: this machine is arm64, and the normal stage built and ran everything on it"
    exit 0
fi

"$repo/scripts/install-deps.sh" --arm64

[ -f "$build_dir/CMakeCache.txt" ] || prepare_build
read_normal_build
sysroot="$("$repo/scripts/fetch-arm64-sysroot.sh")"
arm64_dir="$build_dir-arm64"

cmake -S "$repo" -B "$arm64_dir" -G Ninja "${from_normal_build[@]}" \
    --toolchain "$repo/cmake/aarch64-linux-gnu.cmake" -DCMAKE_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DHALVORA_BUILD_BENCHMARKS=OFF
cmake_build "$arm64_dir"
# The slowest test takes seconds under emulation.
cd "$arm64_dir" && ctest --output-on-failure --timeout 300 -j "$(nproc)"
