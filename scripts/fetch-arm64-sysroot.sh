#!/usr/bin/env bash
# Fetches, for the machine's Debian release, the arm64 packages that the arm64 build links and
# its emulated tests load (the C and C++ runtimes and the libraries JUCE and the tests use, with
# all they depend on), unpacked into one folder of their own under third_party/, its path
# printed last: the machine's own package configuration and architectures stay as they are.
# Does nothing when already fetched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/debian-source.sh"

packages=(libc6 libstdc++6 "${build_library_packages[@]}")
release="$(debian_release)"
folder="${1:-$here/third_party}/arm64-sysroot-$release"

fetch_debian_packages_once "arm64 sysroot" arm64 "$release" "$folder" "${packages[@]}" >&2
echo "$folder"
