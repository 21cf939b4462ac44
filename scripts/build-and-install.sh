#!/usr/bin/env bash
# Installs the build dependencies, fetches JUCE and kissfft, builds the plug-in (Release)
# and installs "Halvora Studio.vst3" into ~/.vst3.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare_build
cmake_build "$build_dir" --target HalvoraStudio_VST3

bundle="$build_dir/HalvoraStudio_artefacts/Release/VST3/Halvora Studio.vst3"
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Halvora Studio.vst3"
cp -R "$bundle" "$destination/"
echo "Installed $destination/Halvora Studio.vst3"
