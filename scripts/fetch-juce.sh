#!/usr/bin/env bash
# Fetches JUCE 8.0.6 as Debian's trixie source package (with Debian's patches
# applied) into third_party/. Does nothing when already fetched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/debian-source.sh"

fetch_debian_source_once JUCE juce "8.0.6+ds-2" trixie "${1:-$here/third_party}/juce-8.0.6" \
    CMakeLists.txt modules/juce_audio_plugin_client
