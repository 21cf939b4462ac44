#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
#   install-deps.sh           what the build needs
#   install-deps.sh --tests   also Clang with its sanitizer and libFuzzer runtimes
#   install-deps.sh --ardour  only Ardour, whose VST3 scanner a test runs (large,
#                             so never part of the build's dependencies)
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config dpkg-dev
    libfreetype-dev libfontconfig-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libbenchmark-dev
    libkissfft-dev
    # Only the editor benchmark links FFTW, to time it beside the analyser's transform.
    libfftw3-dev
)
sanitizer_packages=(clang-14 libclang-rt-14-dev llvm-14 lld-14)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done

    if [ ${#missing[@]} -gt 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

case "${1:-}" in
    "") install_missing "${build_packages[@]}" ;;
    --tests) install_missing "${build_packages[@]}" "${sanitizer_packages[@]}" ;;
    --ardour) install_missing ardour ;;
    *) echo "usage: $0 [--tests | --ardour]" >&2; exit 2 ;;
esac
