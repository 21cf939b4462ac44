# Shared by the build and test scripts: dependencies, JUCE and kissfft, and a configured build folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVORA_BUILD_DIR:-$repo/build}"

# The third-party sources the build compiles, into third_party/.
fetch_sources() {
    "$repo/scripts/fetch-juce.sh"
    "$repo/scripts/fetch-kissfft.sh"
}

prepare_build() {
    "$repo/scripts/install-deps.sh"
    fetch_sources
    cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}
