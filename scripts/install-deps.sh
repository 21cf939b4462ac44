#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
#   install-deps.sh           what the build needs
#   install-deps.sh --tests   also Clang with its sanitizer and libFuzzer runtimes, and
#                             the virtual display the on-screen tests run on
#   install-deps.sh --display what the build needs and the virtual display
#   install-deps.sh --ardour  only Ardour, whose VST3 scanner a test runs (large,
#                             so never part of the build's dependencies)
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config dpkg-dev
    libfreetype-dev libfontconfig-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libbenchmark-dev
    # Only the editor benchmark links FFTW, to time it beside the analyser's transform.
    libfftw3-dev
)
sanitizer_packages=(clang-14 libclang-rt-14-dev llvm-14 lld-14)
display_packages=(xvfb xauth)

# Another apt or dpkg process (an unattended upgrade, a second run of this script)
# may hold apt's locks for a while: wait for it, up to this long, instead of failing.
apt_lock_wait_seconds=900

apt_get() {
    local deadline=$((SECONDS + apt_lock_wait_seconds)) errors
    errors="$(mktemp)"

    until LC_ALL=C apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$errors"; do
        cat "$errors" >&2

        if [ $SECONDS -ge $deadline ] || ! grep -qE "Could not get lock|Unable to (acquire|lock)" "$errors"; then
            rm -f "$errors"
            return 1
        fi

        echo "install-deps: apt is busy in another process; trying again in 10 s" >&2
        sleep 10
    done

    cat "$errors" >&2
    rm -f "$errors"
}

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done

    if [ ${#missing[@]} -gt 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt_get update
        apt_get install -y --no-install-recommends "${missing[@]}"
    fi
}

case "${1:-}" in
    "") install_missing "${build_packages[@]}" ;;
    --tests) install_missing "${build_packages[@]}" "${sanitizer_packages[@]}" "${display_packages[@]}" ;;
    --display) install_missing "${build_packages[@]}" "${display_packages[@]}" ;;
    --ardour) install_missing ardour ;;
    *) echo "usage: $0 [--tests | --display | --ardour]" >&2; exit 2 ;;
esac
