# Shared by the build and test scripts: dependencies, JUCE, and a configured build folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVORA_BUILD_DIR:-$repo/build}"

prepare_build() {
    "$repo/scripts/install-deps.sh"
    "$repo/scripts/fetch-juce.sh"
    cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}
