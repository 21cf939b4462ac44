#!/usr/bin/env bash
# Fetches kissfft 131.1.0 as Debian 12's source package (with Debian's patches
# applied) into third_party/; the build compiles it into the plug-in, so the
# bundle needs no kissfft library where it runs. The version is the one of
# Debian 12's shared library. Does nothing when already fetched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/debian-source.sh"

fetch_debian_source_once kissfft kissfft "131.1.0-4.1~deb12u1" bookworm "${1:-$here/third_party}/kissfft-131.1.0" \
    kiss_fft.c kiss_fftr.c
