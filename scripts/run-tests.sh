#!/usr/bin/env bash
# Installs the build dependencies, fetches JUCE, builds everything and runs the
# whole test suite through ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare_build
cmake --build "$build_dir"
cd "$build_dir"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
