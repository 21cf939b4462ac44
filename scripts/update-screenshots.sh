#!/usr/bin/env bash
# Renders the README's pictures of the editor: the on-screen test opens the real window on a
# virtual display, plays a chord through it and writes one PNG per tab, which land in docs/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo/scripts/install-deps.sh" --display
fetch_sources
configure_build
cmake_build "$build_dir" --target HalvoraTests
(cd "$build_dir" && ctest --output-on-failure -R '^OnScreenEditor$')

mkdir -p "$repo/docs"
for tab in manual-control spectrum-visualizer; do
    cp "$build_dir/screenshots/$tab.png" "$repo/docs/$tab.png"
done
echo "Updated docs/manual-control.png and docs/spectrum-visualizer.png"
