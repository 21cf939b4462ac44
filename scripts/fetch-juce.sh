#!/usr/bin/env bash
# Fetches JUCE 8.0.6 as Debian's trixie source package (with Debian's patches
# applied) into third_party/. Does nothing when already fetched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/debian-source.sh"
dest="${1:-$here/third_party}"
juce_version="8.0.6+ds-2"
juce_dir="$dest/juce-8.0.6"

if [ -f "$juce_dir/CMakeLists.txt" ] && [ -d "$juce_dir/modules/juce_audio_plugin_client" ]; then
    echo "JUCE already present in $juce_dir"
    exit 0
fi

fetch_debian_source juce "$juce_version" trixie "$juce_dir"
echo "JUCE fetched into $juce_dir"
