# Sourced by the fetch scripts: fetches a Debian source package, with Debian's patches
# applied, or a set of binary packages unpacked into a folder, through a private apt
# configuration, so the machine's own sources and packages stay untouched.

source "$(dirname "${BASH_SOURCE[0]}")/apt-packages.sh"

# The value of FIELD in ROOT/etc/os-release, or nothing.
os_release_value() {
    local root="$1" field="$2"
    [ ! -f "$root/etc/os-release" ] || sed -n -E "s/^$field=[\"']?([^\"']+).*/\\1/p" "$root/etc/os-release"
}

# The machine's release codename (bookworm on Debian 12) and, on a derivative, that of the
# Debian release it is built on (DEBIAN_CODENAME), from ROOT/etc/os-release.
debian_codenames() {
    { os_release_value "$1" VERSION_CODENAME; os_release_value "$1" DEBIAN_CODENAME; } | paste -sd ' '
}

# The codename of the Debian release the machine is, or is built on, from ROOT/etc/os-release.
# Fails, saying so, when it names none.
debian_release() {
    local root="${1:-}" name
    name="$(os_release_value "$root" DEBIAN_CODENAME)"
    [ -n "$name" ] || name="$(os_release_value "$root" VERSION_CODENAME)"
    if [ -z "$name" ]; then
        echo "$root/etc/os-release names no Debian release (VERSION_CODENAME)" >&2
        return 1
    fi
    echo "$name"
}

# The sources of an apt configuration as lines "URI SUITE COMPONENT...": first the deb822
# stanzas of ROOT/etc/apt/sources.list.d/*.sources (fields in any order, continuation lines,
# stanzas apt reads as disabled skipped), then the one-line entries of sources.list and
# sources.list.d/*.list.
apt_source_entries() {
    local root="$1" parts=() list
    shopt -s nullglob
    parts=("$root"/etc/apt/sources.list.d/*.sources)
    # apt's false: these words in any case, or 0.
    [ ${#parts[@]} -eq 0 ] || awk '
        function flush(    u, s, i, j) {
            if (types ~ /(^|[[:space:]])deb(-src)?([[:space:]]|$)/ &&
                tolower(enabled) !~ /^(no|false|off|without|disable|0)$/) {
                gsub(/[[:space:]]+/, " ", components)
                nu = split(uris, u); ns = split(suites, s)
                for (i = 1; i <= nu; ++i) for (j = 1; j <= ns; ++j) print u[i], s[j], components
            }
            types = uris = suites = components = enabled = field = ""
        }
        FNR == 1 { flush() }
        /^#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        /^[[:space:]]/ { value = $0 }
        /^[^[:space:]]/ { field = tolower($0); sub(/:.*/, "", field); value = $0; sub(/^[^:]*:/, "", value) }
        field == "types" { types = types " " value }
        field == "uris" { uris = uris " " value }
        field == "suites" { suites = suites " " value }
        field == "components" { components = components " " value }
        field == "enabled" { gsub(/[[:space:]]/, "", value); enabled = value }
        END { flush() }
    ' "${parts[@]}"
    parts=("$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/*.list)
    for list in "${parts[@]}"; do
        [ -f "$list" ] && one_line_source_entries "$list"
    done
    shopt -u nullglob
}

# The entries of a one-line sources list, its options ("[arch=amd64 ...]") left out.
one_line_source_entries() {
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$1" | awk '$1 == "deb" || $1 == "deb-src" { $1 = ""; print }'
}

# The first mirror a mirror list names: mirror+file: lists are read under ROOT, others are
# downloaded with apt's own helper. Prints nothing when the list can't be read.
first_mirror_of() {
    local root="$1" uri="$2" path list
    case "$uri" in
        mirror+file:*)
            path="${uri#mirror+file:}"
            first_mirror_in "$root/${path#//}"
            return
            ;;
        mirror://*) uri="http://${uri#mirror://}" ;;
        mirror+*) uri="${uri#mirror+}" ;;
        *) echo "$uri"; return ;;
    esac
    list="$(mktemp)"
    /usr/lib/apt/apt-helper download-file "$uri" "$list" >/dev/null 2>&1 && first_mirror_in "$list"
    rm -f "$list"
}

# A mirror list's first entry: one URI per line, after it optional tab-separated metadata.
first_mirror_in() {
    [ -f "$1" ] && awk '!/^[[:space:]]*(#|$)/ { print $1; exit }' "$1"
}

# Debian's names for its releases, which move from one to the next with each release: any of
# them shows a Debian mirror, and the fetch confirms each by its own index.
debian_release_aliases="oldoldstable oldstable stable testing unstable sid"

# From "URI SUITE COMPONENT..." lines, the URIs of those that serve the release CODENAMES (its
# codenames or an alias; any suite but -security when the codename is unknown) with its main
# component: those ending in /debian first, so a third-party repository with the same suite
# and component is tried only after Debian's own.
debian_entry_uris() {
    local root="$1" codenames="$2" uri suite components resolved own=() others=()
    while read -r uri suite components; do
        if [ -n "$codenames" ]; then
            case " $codenames $debian_release_aliases " in *" $suite "*) ;; *) continue ;; esac
        else case "$suite" in *-security|"") continue ;; esac
        fi
        case " $components " in *" main "*) ;; *) continue ;; esac
        case "$uri" in cdrom:*) continue ;; esac
        resolved="$(first_mirror_of "$root" "$uri")" && [ -n "$resolved" ] || continue
        resolved="${resolved%/}"
        case "$resolved" in */debian) own+=("$resolved") ;; *) others+=("$resolved") ;; esac
    done
    printf '%s\n' "${own[@]}" "${others[@]}" | awk '!seen[$0]++'
}

# debian_mirror_uris [ROOT]
# The Debian mirrors to try, one a line, in order, from the apt configuration under ROOT
# (default /): HALVORA_DEBIAN_MIRROR alone when set, else the sources that serve the release;
# else, saying so, the mirrors of apt's own example sources list.
debian_mirror_uris() {
    local root="${1:-}" codenames uris
    if [ -n "${HALVORA_DEBIAN_MIRROR:-}" ]; then
        # It becomes one field of a sources list line.
        case "$HALVORA_DEBIAN_MIRROR" in
            *[[:space:]]*|\[*) echo "HALVORA_DEBIAN_MIRROR must be one URI: '$HALVORA_DEBIAN_MIRROR'" >&2; return 1 ;;
        esac
        echo "${HALVORA_DEBIAN_MIRROR%/}"
        return
    fi

    codenames="$(debian_codenames "$root")"
    uris="$(apt_source_entries "$root" | debian_entry_uris "$root" "$codenames")"
    if [ -n "$uris" ]; then
        echo "$uris"
        return
    fi

    local example="$root/usr/share/doc/apt/examples/sources.list"
    if [ -f "$example" ]; then
        uris="$(one_line_source_entries "$example" | debian_entry_uris "$root" "$codenames")"
        if [ -n "$uris" ]; then
            echo "no Debian mirror found in the apt configuration: using ${uris//$'\n'/ }, from apt's example sources list" >&2
            echo "$uris"
            return
        fi
    fi

    echo "no Debian mirror found in the apt configuration; set HALVORA_DEBIAN_MIRROR to the URI of one" >&2
    return 1
}

# The upstream part of a Debian version: without the epoch and the Debian revision.
upstream_version() {
    local version="${1#*:}"
    echo "${version%-*}"
}

# source_revision_to_fetch WANTED OFFERED...
# The revision to fetch among those a suite offers: WANTED itself, else the newest offered
# revision of the same upstream version, saying so on stderr. Fails when there is none.
source_revision_to_fetch() {
    local wanted="$1" offered chosen=""
    shift
    for offered in "$@"; do
        if [ "$offered" = "$wanted" ]; then
            echo "$wanted"
            return
        fi
        [ "$(upstream_version "$offered")" = "$(upstream_version "$wanted")" ] || continue
        if [ -z "$chosen" ] || dpkg --compare-versions "$offered" gt "$chosen"; then
            chosen="$offered"
        fi
    done
    [ -n "$chosen" ] || return 1
    echo "revision $wanted is no longer offered: fetching $chosen, of the same upstream version" >&2
    echo "$chosen"
}

# The revisions of the source package PACKAGE that the private index lists.
offered_source_revisions() {
    local package="$1"
    shift
    apt-cache "$@" showsrc "$package" 2>/dev/null |
        awk -v package="$package" '/^Package:/ { p = $2 } /^Version:/ && p == package { print $2 }'
}

# private_apt_options APT_DIR
# Sets apt_opts to the options of an apt configuration of its own in APT_DIR: its sources list,
# its indexes and its caches there.
private_apt_options() {
    local dir="$1"
    mkdir -p "$dir/lists/partial"
    # apt's caches too: the machine's are root's, and apt would try to remove them.
    apt_opts=(-o "Dir::Etc::sourcelist=$dir/sources.list"
              -o "Dir::Etc::sourceparts=-"
              -o "Dir::State::Lists=$dir/lists"
              -o "Dir::Cache=$dir/cache"
              -o "APT::Sandbox::User=root")
}

# no_mirror_offers WHAT PRONOUN SUITE MIRRORS [WHICH]: says that none of MIRRORS offers WHAT in
# SUITE, and names the variable that gives another mirror (WHICH: one that would do).
no_mirror_offers() {
    echo "cannot fetch $1: no mirror tried offers $2 in the $3 suite (${4//$'\n'/ })." >&2
    echo "HALVORA_DEBIAN_MIRROR names another Debian mirror${5:+, $5}." >&2
}

# remove_failed_fetch APT_DIR MADE PATH...: what a failed fetch leaves: PATH..., its own indexes
# (.apt may hold other suites') and MADE, the folders made for it (none when empty).
remove_failed_fetch() {
    local apt_dir="$1" made="$2"
    shift 2
    rm -rf "$@" "$apt_dir"
    rmdir "$(dirname "$apt_dir")" 2>/dev/null || true
    [ -z "$made" ] || rm -rf "$made"
}

# The outermost of PATH's folders that are not there yet; nothing when PATH is there.
outermost_missing_folder() {
    local path="$1"
    [ ! -d "$path" ] || return 0
    while [ ! -d "$(dirname "$path")" ]; do path="$(dirname "$path")"; done
    echo "$path"
}

# fetch_debian_source PACKAGE VERSION SUITE FOLDER
# Unpacks PACKAGE=VERSION of SUITE into FOLDER, replacing what is there, from the first mirror
# whose index offers a revision to fetch. A failure leaves nothing of its own behind.
fetch_debian_source() {
    local package="$1" version="$2" suite="$3" folder="$4"
    local apt_dir mirrors mirror work made unpacked="" revision="" offered=() nothing apt_opts=()
    apt_dir="$(dirname "$folder")/.apt/$suite"
    work="$folder.tmp"
    made="$(outermost_missing_folder "$(dirname "$folder")")"

    command -v dpkg-source >/dev/null || install_missing dpkg-dev

    mirrors="$(debian_mirror_uris)" || return
    private_apt_options "$apt_dir"

    for mirror in $mirrors; do
        echo "deb-src $mirror $suite main" > "$apt_dir/sources.list"
        offered=() nothing="nothing that could be read"
        # A mirror that can't be reached is only a warning to apt, unless it is told otherwise.
        if apt-get "${apt_opts[@]}" update --error-on=any; then
            nothing="no $package"
            mapfile -t offered < <(offered_source_revisions "$package" "${apt_opts[@]}")
        fi
        revision="$(source_revision_to_fetch "$version" "${offered[@]}")" && break
        echo "passing over $mirror: its $suite suite offers ${offered[*]:-$nothing}" >&2
    done

    if [ -n "$revision" ]; then
        rm -rf "$work" && mkdir -p "$work"
        if (cd "$work" && apt-get "${apt_opts[@]}" source "$package=$revision"); then
            unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
            [ -n "$unpacked" ] || echo "apt-get source unpacked nothing for $package" >&2
        fi
    else
        no_mirror_offers "$package $version" it "$suite" "$mirrors" \
            "one that has this revision or one of the same upstream version"
    fi
    if [ -z "$unpacked" ]; then
        remove_failed_fetch "$apt_dir" "$made" "$work"
        return 1
    fi

    rm -rf "$folder"
    mv "$unpacked" "$folder"
    rm -rf "$work"
}

# The file in which a folder of unpacked packages lists what it holds.
fetched_packages_file=.fetched-packages

# fetch_debian_packages ARCH SUITE FOLDER PACKAGE...
# Unpacks PACKAGE... of SUITE for ARCH, and every package they depend on, into FOLDER, replacing
# what is there: their files as a root of their own, nothing configured and no maintainer
# script run, from the first mirror whose index offers them all. A failure leaves nothing of its
# own behind.
fetch_debian_packages() {
    local arch="$1" suite="$2" folder="$3"
    shift 3
    local apt_dir work made mirrors mirror fetched="" apt_opts=() needed deb
    apt_dir="$(dirname "$folder")/.apt/$suite-$arch"
    work="$folder.tmp"
    made="$(outermost_missing_folder "$(dirname "$folder")")"

    mirrors="$(debian_mirror_uris)" || return
    private_apt_options "$apt_dir"
    # A package database of its own, empty: every dependency is fetched, whatever the machine has.
    : > "$apt_dir/status"
    apt_opts+=(-o "Dir::State::status=$apt_dir/status" -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch")

    for mirror in $mirrors; do
        echo "deb [arch=$arch] $mirror $suite main" > "$apt_dir/sources.list"
        rm -rf "$apt_dir/debs" && mkdir -p "$apt_dir/debs"
        # Downloaded by name, so that a file: mirror's packages are copied too, not read in place.
        if apt-get "${apt_opts[@]}" update --error-on=any &&
            needed="$(apt-get "${apt_opts[@]}" install --simulate --no-install-recommends "$@" | awk '/^Inst / { print $2 }')" &&
            (cd "$apt_dir/debs" && apt-get "${apt_opts[@]}" download $needed); then
            fetched=yes
            break
        fi
        echo "passing over $mirror: its $suite suite does not offer them all for $arch" >&2
    done

    if [ -n "$fetched" ]; then
        rm -rf "$work"
        # Debian's merged /usr, which the packages' own paths (the dynamic loader's) rely on.
        mkdir -p "$work/usr/bin" "$work/usr/sbin" "$work/usr/lib"
        ln -s usr/bin "$work/bin" && ln -s usr/sbin "$work/sbin" && ln -s usr/lib "$work/lib"
        for deb in "$apt_dir"/debs/*.deb; do
            dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" --keep-directory-symlink || { fetched=""; break; }
        done
    else
        no_mirror_offers "$* for $arch" "them all" "$suite" "$mirrors"
    fi
    if [ -z "$fetched" ]; then
        remove_failed_fetch "$apt_dir" "$made" "$work"
        return 1
    fi

    relative_links_under "$work"
    # Installing would have made the dynamic loader's cache; an empty one keeps a loader run in
    # this root to its library folders, away from the machine's cache.
    mkdir -p "$work/etc" && : > "$work/etc/ld.so.cache"
    echo "$suite $arch $*" > "$work/$fetched_packages_file"
    rm -rf "$folder" "$apt_dir"
    rmdir "$(dirname "$apt_dir")" 2>/dev/null || true
    mv "$work" "$folder"
}

# Makes the absolute symbolic links under ROOT, which name files of the machine the packages
# would be installed on, relative, so that they name the same files under ROOT. Through the
# root itself, not the shortest way: no link is followed on the way, so no order matters.
relative_links_under() {
    local root="$1" link dir up
    find "$root" -lname '/*' -print0 | while IFS= read -r -d '' link; do
        dir="$(dirname "${link#"$root"/}")"
        [ "$dir" = . ] && up=. || up="$(echo "$dir" | sed 's|[^/][^/]*|..|g')"
        ln -sfn "$up$(readlink "$link")" "$link"
    done
}

# fetch_debian_packages_once NAME ARCH SUITE FOLDER PACKAGE...
# As fetch_debian_packages, but does nothing when FOLDER holds those packages already.
fetch_debian_packages_once() {
    local name="$1" arch="$2" suite="$3" folder="$4"
    shift 4
    case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac

    if [ "$(cat "$folder/$fetched_packages_file" 2>/dev/null)" = "$suite $arch $*" ]; then
        echo "$name already present in $folder"
        return
    fi
    fetch_debian_packages "$arch" "$suite" "$folder" "$@"
    echo "$name fetched into $folder"
}

# fetch_debian_source_once NAME PACKAGE VERSION SUITE FOLDER FILE...
# As fetch_debian_source, but does nothing when every FILE (relative to FOLDER) is there.
fetch_debian_source_once() {
    local name="$1" package="$2" version="$3" suite="$4" folder="$5" file
    shift 5
    # apt resolves a relative Dir:: path under its own folders, not the current one.
    case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac

    for file in "$@"; do
        if [ ! -e "$folder/$file" ]; then
            fetch_debian_source "$package" "$version" "$suite" "$folder"
            echo "$name fetched into $folder"
            return
        fi
    done

    echo "$name already present in $folder"
}
