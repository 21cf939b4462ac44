# Sourced by the fetch scripts: fetches a Debian source package, with Debian's patches
# applied, through a private apt configuration, so the machine's own sources stay untouched.

# The Debian mirror this machine already uses, read from its apt configuration.
debian_mirror_uri() {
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
    [ -n "$uri" ] || { echo "no Debian mirror found in the apt configuration" >&2; return 1; }
    echo "${uri%/}"
}

# fetch_debian_source PACKAGE VERSION SUITE FOLDER
# Unpacks PACKAGE=VERSION of SUITE into FOLDER, replacing what is there.
fetch_debian_source() {
    local package="$1" version="$2" suite="$3" folder="$4"
    local apt_dir mirror work unpacked
    apt_dir="$(dirname "$folder")/.apt/$suite"
    work="$folder.tmp"

    command -v dpkg-source >/dev/null || {
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends dpkg-dev
    }

    mirror="$(debian_mirror_uri)"
    mkdir -p "$apt_dir/lists/partial"
    echo "deb-src $mirror $suite main" > "$apt_dir/sources.list"
    local apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
                    -o "Dir::Etc::sourceparts=-"
                    -o "Dir::State::Lists=$apt_dir/lists"
                    -o "APT::Sandbox::User=root")

    apt-get "${apt_opts[@]}" update
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" && apt-get "${apt_opts[@]}" source "$package=$version")

    unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
    [ -n "$unpacked" ] || { echo "apt-get source unpacked nothing for $package" >&2; return 1; }
    rm -rf "$folder"
    mv "$unpacked" "$folder"
    rm -rf "$work"
}

# fetch_debian_source_once NAME PACKAGE VERSION SUITE FOLDER FILE...
# As fetch_debian_source, but does nothing when every FILE (relative to FOLDER) is there.
fetch_debian_source_once() {
    local name="$1" package="$2" version="$3" suite="$4" folder="$5" file
    shift 5

    for file in "$@"; do
        if [ ! -e "$folder/$file" ]; then
            fetch_debian_source "$package" "$version" "$suite" "$folder"
            echo "$name fetched into $folder"
            return
        fi
    done

    echo "$name already present in $folder"
}
