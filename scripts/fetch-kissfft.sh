#!/usr/bin/env bash
# Fetches kissfft 131.1.0 as Debian 12's source package (with Debian's patches
# applied) into third_party/; the build compiles it into the plug-in, so the
# bundle needs no kissfft library where it runs. The version is the one of
# Debian 12's shared library. Does nothing when already fetched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/debian-source.sh"
dest="${1:-$here/third_party}"
kissfft_version="131.1.0-4.1~deb12u1"
kissfft_dir="$dest/kissfft-131.1.0"

if [ -f "$kissfft_dir/kiss_fft.c" ] && [ -f "$kissfft_dir/kiss_fftr.c" ]; then
    echo "kissfft already present in $kissfft_dir"
    exit 0
fi

fetch_debian_source kissfft "$kissfft_version" bookworm "$kissfft_dir"
echo "kissfft fetched into $kissfft_dir"
