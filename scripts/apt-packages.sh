# Sourced by the scripts that install Debian packages: install_missing PACKAGE... installs
# those not installed yet through apt, as root or, for one's own user, through sudo.

# The libraries the build compiles against and links (Debian's JUCE takes the system's image
# libraries), as Debian's packages of their headers: the machine's for its own builds, the arm64
# ones for the cross build's sysroot (fetch-arm64-sysroot.sh).
build_library_packages=(
    libfreetype-dev libfontconfig-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev
)

# Another apt or dpkg process (an unattended upgrade, a second install)
# may hold apt's locks for a while: wait for it, up to this long, instead of failing.
apt_lock_wait_seconds=900

# apt-get's status for any error of its own; sudo, refusing to run it, ends with another.
apt_error_status=100

apt_caller="${0##*/}"
apt_caller="${apt_caller%.sh}"

# One's own user asks sudo for apt alone, so what is built and installed stays theirs.
# With no terminal to type a password into, sudo fails at once instead of waiting for one.
# sudo resets the environment: apt's variables go on its command line (through env as root).
if [ "$(id -u)" -eq 0 ]; then
    apt_as_root=(env)
elif command -v sudo >/dev/null; then
    apt_as_root=(sudo)
    [ -t 0 ] || apt_as_root+=(-n)
else
    apt_as_root=()
fi

# Only a lock another process holds frees itself; apt's answer to a user who may not take
# it at all ("Permission denied", "are you root?") looks much the same and never does.
apt_lock_is_busy() {
    grep -qE "Could not get lock|Unable to (acquire|lock)" "$1" &&
        ! grep -qE "Permission denied|are you root" "$1"
}

# Ends with the status of the last attempt.
apt_get() {
    local deadline=$((SECONDS + apt_lock_wait_seconds)) errors status
    errors="$(mktemp)"

    until "${apt_as_root[@]}" DEBIAN_FRONTEND=noninteractive LC_ALL=C \
            apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$errors"; do
        status=$?
        cat "$errors" >&2

        if [ $SECONDS -ge $deadline ] || ! apt_lock_is_busy "$errors"; then
            rm -f "$errors"
            return $status
        fi

        echo "$apt_caller: apt is busy in another process; trying again in 10 s" >&2
        sleep 10
    done

    cat "$errors" >&2
    rm -f "$errors"
}

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    if [ ${#apt_as_root[@]} -eq 0 ]; then
        name_packages_for_root "${missing[@]}"
        return 1
    fi

    local status=0
    apt_get update && apt_get install -y --no-install-recommends "${missing[@]}" || status=$?
    # sudo that won't run apt (no password without a terminal, a user it may not serve) leaves
    # the packages to root, as no sudo at all does; apt's own errors speak for themselves.
    if [ $status -ne 0 ] && [ $status -ne $apt_error_status ] && [ "${apt_as_root[0]}" = sudo ]; then
        name_packages_for_root "${missing[@]}"
    fi
    return $status
}

name_packages_for_root() {
    echo "$apt_caller: these packages are missing: $*" >&2
    # A fresh machine's package lists may be empty: without the update, apt finds none of them.
    echo "$apt_caller: as root, run: apt-get update && apt-get install -y --no-install-recommends $*" >&2
}
