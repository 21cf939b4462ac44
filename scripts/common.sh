# Shared by the build and test scripts: dependencies, JUCE and kissfft, and a configured build folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVORA_BUILD_DIR:-$repo/build}"
source "$repo/scripts/build-jobs.sh"

# The version suffix of the sanitizer builds' LLVM: none for the release's own (Debian's
# unversioned clang), "-17" for HALVORA_CLANG=17. It becomes part of package and command names.
llvm_suffix() {
    case "${HALVORA_CLANG:-}" in
        "") ;;
        *[!0-9]*) echo "HALVORA_CLANG must be an LLVM version, such as 17: '$HALVORA_CLANG'" >&2; return 1 ;;
        *) echo "-$HALVORA_CLANG" ;;
    esac
}

# Whether the machine's own builds are arm64 ones: then the arm64 stage has nothing to add.
machine_is_arm64() {
    [ "$(dpkg --print-architecture)" = arm64 ]
}

# The third-party sources the build compiles, into third_party/.
fetch_sources() {
    "$repo/scripts/fetch-juce.sh"
    "$repo/scripts/fetch-kissfft.sh"
}

# Configures the normal build; the first time, that builds JUCE's juceaide too.
configure_build() {
    with_build_jobs cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

prepare_build() {
    "$repo/scripts/install-deps.sh"
    fetch_sources
    configure_build "$@"
}

# cmake --build with as many jobs as the CPUs allow and the memory holds.
cmake_build() {
    with_build_jobs cmake --build "$@"
}

# Sets from_normal_build to the configure options by which another build takes JUCE, JUCE's
# juceaide and kissfft's sources from the configured normal build, without building juceaide
# again.
read_normal_build() {
    local cache="$build_dir/CMakeCache.txt"
    from_normal_build=(
        -DHALVORA_JUCE_DIR="$(sed -n "s/^HALVORA_JUCE_DIR:PATH=//p" "$cache")"
        -DHALVORA_KISSFFT_DIR="$(sed -n "s/^HALVORA_KISSFFT_DIR:PATH=//p" "$cache")"
        -DHALVORA_JUCE_BINARY_DIR="$build_dir/JUCE")
}
