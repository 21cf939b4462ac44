#!/usr/bin/env bash
# Fetches JUCE 8.0.6 as Debian's trixie source package (with Debian's patches
# applied) into third_party/. Uses a private apt configuration so the
# machine's own sources stay untouched. Does nothing when already fetched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${1:-$here/third_party}"
juce_version="8.0.6+ds-2"
juce_dir="$dest/juce-8.0.6"

if [ -f "$juce_dir/CMakeLists.txt" ] && [ -d "$juce_dir/modules/juce_audio_plugin_client" ]; then
    echo "JUCE already present in $juce_dir"
    exit 0
fi

# The Debian mirror this machine already uses, read from its apt configuration.
mirror_uri() {
    local uri=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        uri=$(awk '
            /^[[:space:]]*$/ { block_types=""; next }
            /^Types:/ { block_types=$0 }
            /^URIs:/ && block_types ~ /deb/ { for (i = 2; i <= NF; ++i) if ($i ~ /\/debian\/?$/) { print $i; exit } }
        ' /etc/apt/sources.list.d/*.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^(https?|ftp|file):/ && $i ~ /\/debian\/?$/) { print $i; exit } }' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "fetch-juce: no Debian mirror found in the apt configuration" >&2; exit 1; }
    echo "${uri%/}"
}

command -v dpkg-source >/dev/null || {
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends dpkg-dev
}

apt_dir="$dest/.apt"
mkdir -p "$apt_dir/lists/partial" "$juce_dir.tmp"
echo "deb-src $(mirror_uri) trixie main" > "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
          -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "APT::Sandbox::User=root")

apt-get "${apt_opts[@]}" update
rm -rf "$juce_dir.tmp" && mkdir -p "$juce_dir.tmp"
(cd "$juce_dir.tmp" && apt-get "${apt_opts[@]}" source "juce=$juce_version")

unpacked=$(find "$juce_dir.tmp" -mindepth 1 -maxdepth 1 -type d -iname 'juce*' | head -n 1)
[ -n "$unpacked" ] || { echo "fetch-juce: apt-get source unpacked nothing" >&2; exit 1; }
rm -rf "$juce_dir"
mv "$unpacked" "$juce_dir"
rm -rf "$juce_dir.tmp"
echo "JUCE fetched into $juce_dir"
