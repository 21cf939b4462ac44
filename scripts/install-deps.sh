#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 or 13; runs as root, or as one's own user
# with sudo asked for the packages alone.
#   install-deps.sh           what the build needs
#   install-deps.sh --tests   also Clang with its sanitizer and libFuzzer runtimes (the
#                             release's default LLVM, or HALVORA_CLANG's), the virtual
#                             display the on-screen tests run on and, but on an arm64
#                             machine, what the arm64 stage needs
#   install-deps.sh --display what the build needs and the virtual display
#   install-deps.sh --arm64   what the build needs, the virtual display, the cross compiler
#                             for arm64 and qemu's user-mode emulator (without registering
#                             it with the kernel), for the arm64 stage
#   install-deps.sh --ardour  only Ardour, whose VST3 scanner a test runs (large,
#                             so never part of the build's dependencies)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$repo/scripts/apt-packages.sh"

build_packages=(
    cmake ninja-build g++ pkg-config dpkg-dev
    "${build_library_packages[@]}"
    libbenchmark-dev
    # Only the editor benchmark links FFTW, to time it beside the analyser's transform.
    libfftw3-dev
)
llvm="$(llvm_suffix)"
sanitizer_packages=("clang$llvm" "libclang-rt$llvm-dev" "llvm$llvm" "lld$llvm")
display_packages=(xvfb xauth)
# qemu-user-binfmt, which qemu-user recommends, would register the emulator for every arm64
# program on the machine; install_missing takes no recommended packages.
arm64_packages=(g++-aarch64-linux-gnu qemu-user)
! machine_is_arm64 || arm64_packages=()

case "${1:-}" in
    "") install_missing "${build_packages[@]}" ;;
    --tests) install_missing "${build_packages[@]}" "${sanitizer_packages[@]}" "${display_packages[@]}" "${arm64_packages[@]}" ;;
    --display) install_missing "${build_packages[@]}" "${display_packages[@]}" ;;
    --arm64) install_missing "${build_packages[@]}" "${display_packages[@]}" "${arm64_packages[@]}" ;;
    --ardour) install_missing ardour ;;
    *) echo "usage: $0 [--tests | --display | --arm64 | --ardour]" >&2; exit 2 ;;
esac
