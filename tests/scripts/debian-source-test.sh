#!/usr/bin/env bash
# The fetch scripts' choices, on fixtures: which mirrors an apt configuration gives, in the
# order they are tried (debian-source-test.sh <debian-source.sh> mirror), which revision of a
# source package is fetched from what a suite offers (... revision), the message when the
# index can't be read (... unreadable), and fetches from repositories this test builds in
# local folders: of a source package (... fetch) and of binary packages for another
# architecture, unpacked into a root of their own (... packages). The hosts are made up:
# nothing here reaches a network.
set -u
source "${1:?usage: $0 <debian-source.sh> mirror|revision|unreadable|fetch|packages}"
set +e

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect_choice NAME CHOSEN STATUS EXPECTED PATTERN: an empty EXPECTED means a failure with
# nothing chosen; stderr ($work/stderr) must match PATTERN, or be empty when that is empty.
expect_choice() {
    local name="$1" chosen="$2" status="$3" expected="$4" pattern="$5"
    echo "$name: ${chosen:-(none, status $status)}"

    if [ -n "$expected" ]; then
        [ "$status" -eq 0 ] && [ "$chosen" = "$expected" ] || fail "$name: chose '$chosen' (status $status), expected '$expected'"
    else
        [ "$status" -ne 0 ] && [ -z "$chosen" ] || fail "$name: chose '$chosen' (status $status), expected none"
    fi
    if [ -n "$pattern" ]; then
        grep -qE "$pattern" "$work/stderr" || fail "$name: stderr '$(cat "$work/stderr")' does not match '$pattern'"
    elif [ -s "$work/stderr" ]; then
        fail "$name: unexpected stderr '$(cat "$work/stderr")'"
    fi
}

# put ROOT PATH: writes standard input into ROOT/PATH.
put() {
    mkdir -p "$(dirname "$1/$2")"
    cat > "$1/$2"
}

bookworm_release() {
    printf 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\nID=debian\n' |
        put "$1" etc/os-release
}

# Each fixture writes a root of its own; the cases below name them.
fixture_cloud_image() {
    bookworm_release "$1"
    put "$1" etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb deb-src
URIs: mirror+file:///etc/apt/mirrors/debian.list
Suites: bookworm bookworm-updates bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: mirror+file:///etc/apt/mirrors/debian-security.list
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    printf '# the nearest first\nhttps://cloud-mirror.example/debian\tpriority:1\nhttps://far-mirror.example/debian\n' |
        put "$1" etc/apt/mirrors/debian.list
    echo "https://cloud-mirror.example/debian-security" | put "$1" etc/apt/mirrors/debian-security.list
}

fixture_container_image() {
    bookworm_release "$1"
    put "$1" etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://container-mirror.example/debian-security
Suites: bookworm-security
Components: main

Types: deb
# a snapshot would do as well
URIs: http://container-mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

fixture_classic_list() {
    bookworm_release "$1"
    put "$1" etc/apt/sources.list <<'EOF'
# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main
deb http://security-mirror.example/debian-security bookworm-security main contrib
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://classic-mirror.example/debian/ bookworm main contrib non-free-firmware
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://classic-mirror.example/debian/ bookworm main contrib non-free-firmware
deb http://contrib-mirror.example/debian bookworm contrib # main from the mirror above
EOF
}

fixture_fields_in_another_order() {
    bookworm_release "$1"
    put "$1" etc/apt/sources.list.d/debian.sources <<'EOF'
Enabled: no
Types: deb
URIs: http://disabled-mirror.example/debian
Suites: bookworm
Components: main

URIs:
# the nearest first
 http://reordered-mirror.example/debian
Components: main contrib
Suites: bookworm
Types: deb
EOF
}

fixture_third_party_beside_classic_list() {
    fixture_classic_list "$1"
    put "$1" etc/apt/sources.list.d/container-runtime.sources <<'EOF'
Types: deb
URIs: https://runtime-vendor.example/linux/debian
Suites: bookworm
Components: stable
EOF
    echo "deb https://php-vendor.example/php/ bookworm main" | put "$1" etc/apt/sources.list.d/php.list
}

fixture_mirror_list_missing_beside_classic_list() {
    fixture_classic_list "$1"
    printf 'Types: deb\nURIs: mirror+file:///etc/apt/mirrors/debian.list\nSuites: bookworm\nComponents: main\n' |
        put "$1" etc/apt/sources.list.d/debian.sources
}

fixture_empty_mirror_list_beside_one_line_lists() {
    fixture_third_party_beside_classic_list "$1"
    printf 'Types: deb\nURIs: mirror+file:///etc/apt/mirrors/debian.list\nSuites: bookworm\nComponents: main\n' |
        put "$1" etc/apt/sources.list.d/debian.sources
    echo "# none yet" | put "$1" etc/apt/mirrors/debian.list
}

fixture_only_apt_example() {
    bookworm_release "$1"
    put "$1" usr/share/doc/apt/examples/sources.list <<'EOF'
# See sources.list(5) manpage for more information
deb http://redirector.example/debian bookworm main contrib non-free non-free-firmware
deb http://redirector.example/debian-security bookworm-security main contrib non-free non-free-firmware
EOF
}

fixture_nothing() {
    mkdir -p "$1"
}

# A media server's repository serves the release's main under /debian too.
fixture_vendor_debian_beside_classic_list() {
    bookworm_release "$1"
    echo "deb http://deb-mirror.example/debian bookworm main" | put "$1" etc/apt/sources.list
    put "$1" etc/apt/sources.list.d/media-server.sources <<'EOF'
Types: deb
URIs: https://repo.media-vendor.example/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/media-vendor.gpg
EOF
}

fixture_third_party_listed_first() {
    bookworm_release "$1"
    printf 'deb https://apps-vendor.example/apt bookworm main\ndeb http://deb-mirror.example/debian bookworm main\n' |
        put "$1" etc/apt/sources.list
}

fixture_installation_dvd() {
    bookworm_release "$1"
    put "$1" etc/apt/sources.list <<'EOF'
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main
deb http://deb-mirror.example/debian bookworm main
EOF
}

fixture_old_release_archive_listed_first() {
    bookworm_release "$1"
    printf 'deb http://archive-mirror.example/debian buster main\ndeb http://deb-mirror.example/debian bookworm main\n' |
        put "$1" etc/apt/sources.list
}

fixture_no_os_release() {
    put "$1" etc/apt/sources.list <<'EOF'
deb http://security-mirror.example/debian-security bookworm-security main
deb http://deb-mirror.example/debian bookworm main
deb http://deb-mirror.example/debian bookworm-updates main
EOF
}

# fixture_alias_suite CODENAME SUITE ROOT: the release's entries name it by SUITE.
fixture_alias_suite() {
    echo "VERSION_CODENAME=$1" | put "$3" etc/os-release
    put "$3" etc/apt/sources.list <<EOF
deb http://alias-mirror.example/debian $2 main
deb http://alias-mirror.example/debian $2-updates main
deb http://alias-security.example/debian-security $2-security main
EOF
}

fixture_lmde() {
    printf 'PRETTY_NAME="LMDE 6 (faye)"\nNAME="LMDE"\nVERSION_ID="6"\nVERSION_CODENAME=faye\nID=linuxmint\nID_LIKE=debian\nDEBIAN_CODENAME=bookworm\n' |
        put "$1" etc/os-release
    put "$1" etc/apt/sources.list.d/official-package-repositories.list <<'EOF'
deb http://packages.mint.example faye main upstream import backport
deb https://deb-mirror.example/debian bookworm main contrib non-free non-free-firmware
deb https://deb-mirror.example/debian bookworm-updates main contrib non-free non-free-firmware
deb http://security-mirror.example/ bookworm-security main contrib non-free non-free-firmware
EOF
}

# fixture_enabled VALUE ROOT: a stanza with "Enabled: VALUE" before one without the field.
fixture_enabled() {
    bookworm_release "$2"
    put "$2" etc/apt/sources.list.d/debian.sources <<EOF
Types: deb
URIs: http://switched-mirror.example/debian
Suites: bookworm
Components: main
Enabled: $1

Types: deb
URIs: http://enabled-mirror.example/debian
Suites: bookworm
Components: main
EOF
}

fixture_tabs() {
    bookworm_release "$1"
    printf 'Types:\tdeb\nURIs:\thttp://tab-mirror.example/debian\nSuites:\tbookworm\nComponents:\tcontrib\tmain\n' |
        put "$1" etc/apt/sources.list.d/debian.sources
    printf 'Types:\tdeb\nURIs:\thttp://tab-disabled.example/debian\nSuites:\tbookworm\nComponents:\tmain\nEnabled:\tno\n' |
        put "$1" etc/apt/sources.list.d/disabled.sources
    printf 'deb\thttp://tab-list.example/debian\tbookworm\tcontrib\tmain\n' | put "$1" etc/apt/sources.list
}

# mirror_case NAME FIXTURE VARIABLE EXPECTED [STDERR-PATTERN]: the mirrors given, in order and
# space-separated, under the fixture's root with HALVORA_DEBIAN_MIRROR set to VARIABLE (empty:
# unset). FIXTURE may hold arguments, which come before the root.
mirror_case() {
    local name="$1" fixture="$2" variable="$3" expected="$4" pattern="${5:-}"
    local root="$work/${2// /-}" chosen status
    [ -d "$root" ] || $fixture "$root"

    if [ -n "$variable" ]; then
        chosen="$(set -euo pipefail; HALVORA_DEBIAN_MIRROR="$variable" debian_mirror_uris "$root" 2>"$work/stderr")"
    else
        chosen="$(set -euo pipefail; unset HALVORA_DEBIAN_MIRROR; debian_mirror_uris "$root" 2>"$work/stderr")"
    fi
    status=$?
    expect_choice "$name" "${chosen//$'\n'/ }" $status "$expected" "$pattern"
}

mirror_cases() {
    mirror_case "a cloud image's mirror+file list" fixture_cloud_image "" https://cloud-mirror.example/debian
    mirror_case "a container image's debian.sources" fixture_container_image "" http://container-mirror.example/debian
    mirror_case "a classic one-line sources.list" fixture_classic_list "" http://classic-mirror.example/debian
    mirror_case "URIs before Types, a disabled stanza" fixture_fields_in_another_order "" http://reordered-mirror.example/debian
    mirror_case "third-party sources beside a one-line Debian list" fixture_third_party_beside_classic_list "" \
        "http://classic-mirror.example/debian https://php-vendor.example/php"
    mirror_case "a mirror list that is not there, beside a one-line list" fixture_mirror_list_missing_beside_classic_list "" \
        http://classic-mirror.example/debian
    mirror_case "a mirror list naming no mirror, beside one-line lists" fixture_empty_mirror_list_beside_one_line_lists "" \
        "http://classic-mirror.example/debian https://php-vendor.example/php"
    mirror_case "no configuration, apt's example list" fixture_only_apt_example "" http://redirector.example/debian \
        "no Debian mirror found in the apt configuration: using http://redirector.example/debian"
    mirror_case "no configuration at all" fixture_nothing "" "" "HALVORA_DEBIAN_MIRROR"
    mirror_case "the variable set" fixture_cloud_image http://chosen-mirror.example/debian/ http://chosen-mirror.example/debian
    mirror_case "the variable set, no configuration" fixture_nothing file:///srv/mirror/debian file:///srv/mirror/debian
    mirror_case "the variable holding two words" fixture_cloud_image "http://a.example/debian [trusted=yes]" "" \
        "HALVORA_DEBIAN_MIRROR must be one URI"

    # Both end in /debian: the .sources first, as apt's configuration lists it; the fetch passes
    # over the vendor's when its index lacks the package.
    mirror_case "a vendor's /debian beside a one-line Debian list" fixture_vendor_debian_beside_classic_list "" \
        "https://repo.media-vendor.example/debian http://deb-mirror.example/debian"
    mirror_case "a third-party repository listed before Debian's" fixture_third_party_listed_first "" \
        "http://deb-mirror.example/debian https://apps-vendor.example/apt"
    mirror_case "an installation DVD's entry" fixture_installation_dvd "" http://deb-mirror.example/debian
    mirror_case "an old release's archive listed first" fixture_old_release_archive_listed_first "" \
        http://deb-mirror.example/debian
    mirror_case "no os-release: any suite but -security" fixture_no_os_release "" http://deb-mirror.example/debian
    local release value
    for release in bookworm:stable bookworm:oldstable forky:testing forky:unstable forky:sid; do
        mirror_case "the release named ${release#*:} on ${release%:*}" "fixture_alias_suite ${release/:/ }" "" \
            http://alias-mirror.example/debian
    done
    mirror_case "LMDE: its own codename and Debian's" fixture_lmde "" \
        "https://deb-mirror.example/debian http://packages.mint.example"
    for value in false off No WITHOUT Disable 0; do
        mirror_case "Enabled: $value" "fixture_enabled $value" "" http://enabled-mirror.example/debian
    done
    for value in yes True on; do
        mirror_case "Enabled: $value" "fixture_enabled $value" "" \
            "http://switched-mirror.example/debian http://enabled-mirror.example/debian"
    done
    mirror_case "tabs between a field and its values" fixture_tabs "" \
        "http://tab-mirror.example/debian http://tab-list.example/debian"
}

# revision_case NAME WANTED OFFERED EXPECTED [STDERR-PATTERN]; OFFERED is a space-separated list.
revision_case() {
    local name="$1" wanted="$2" expected="$4" pattern="${5:-}" chosen
    local offered=()
    read -r -a offered <<< "$3"
    chosen="$(set -euo pipefail; source_revision_to_fetch "$wanted" "${offered[@]}" 2>"$work/stderr")"
    expect_choice "$name" "$chosen" $? "$expected" "$pattern"
}

revision_cases() {
    revision_case "the pinned revision offered" 8.0.6+ds-2 "8.0.6+ds-2" 8.0.6+ds-2
    revision_case "the pinned revision among newer ones" 131.1.0-4.1~deb12u1 "131.1.0-4.1~deb12u2 131.1.0-4.1~deb12u1" \
        131.1.0-4.1~deb12u1
    revision_case "only a stable update of the same upstream version" 131.1.0-4.1~deb12u1 "131.1.0-4.1~deb12u2" \
        131.1.0-4.1~deb12u2 "fetching 131.1.0-4.1~deb12u2"
    revision_case "the newest of several, in Debian's order" 8.0.6+ds-2 "8.0.6+ds-10 8.0.6+ds-9 8.0.7+ds-1" 8.0.6+ds-10 \
        "fetching 8.0.6\+ds-10"
    revision_case "an epoch added" 8.0.6+ds-2 "1:8.0.6+ds-3" 1:8.0.6+ds-3 "fetching 1:8.0.6\+ds-3"
    revision_case "only another upstream version" 8.0.6+ds-2 "8.0.7+ds-1 8.0.60+ds-1" ""
    revision_case "nothing offered" 8.0.6+ds-2 "" ""
}

# A mirror whose index can't be read stops the fetch with a message that says what to do,
# and leaves nothing behind.
unreadable_cases() {
    local message folder="$work/fetched/juce-8.0.6"
    message="$(set -euo pipefail; HALVORA_DEBIAN_MIRROR="file://$work/no-mirror" fetch_debian_source juce 8.0.6+ds-2 trixie "$folder" 2>&1 >/dev/null)"
    local status=$?
    echo "an unreadable index: status $status; $(echo "$message" | grep -v '^[EWN]:')"
    [ $status -ne 0 ] || fail "an unreadable index: the fetch succeeded"
    for part in "juce" "8.0.6\+ds-2" "trixie" "file://$work/no-mirror" "nothing that could be read" "HALVORA_DEBIAN_MIRROR"; do
        echo "$message" | grep -qE "$part" || fail "an unreadable index: the message names no '$part'"
    done
    [ ! -e "$work/fetched" ] || fail "an unreadable index: left $(find "$work/fetched")"
}

# source_package VERSION FOLDER: the made-up source package tiny, built into FOLDER.
source_package() {
    local version="$1" folder="$2" upstream="${1%-*}"
    local tree="$2/tiny-$upstream"
    mkdir -p "$tree/debian/source"
    echo "a tone" > "$tree/tone.txt"
    tar -C "$folder" -cJf "$folder/tiny_$upstream.orig.tar.xz" "tiny-$upstream"
    echo "3.0 (quilt)" > "$tree/debian/source/format"
    printf 'Source: tiny\nMaintainer: A Fixture <fixture@example.invalid>\nStandards-Version: 4.6.2\n\nPackage: tiny\nArchitecture: all\nDescription: a fixture\n a fixture\n' \
        > "$tree/debian/control"
    printf 'tiny (%s) unstable; urgency=medium\n\n  * A fixture.\n\n -- A Fixture <fixture@example.invalid>  Sat, 01 Jan 2000 00:00:00 +0000\n' \
        "$version" > "$tree/debian/changelog"
    printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' > "$tree/debian/rules"
    (cd "$folder" && dpkg-source -b "tiny-$upstream" >/dev/null) && rm -rf "$tree"
}

# repository FOLDER SUITE [VERSION]: an unsigned repository whose SUITE offers tiny VERSION, or
# nothing at all.
repository() {
    local index="dists/$2/main/source/Sources"
    mkdir -p "$1/pool/main/t/tiny" "$1/${index%/*}"
    [ $# -lt 3 ] || source_package "$3" "$1/pool/main/t/tiny"
    (cd "$1" && dpkg-scansources pool > "$index" 2>/dev/null &&
        printf 'Suite: %s\nDate: Sat, 01 Jan 2000 00:00:00 UTC\nSHA256:\n %s %s main/source/Sources\n' \
            "$2" "$(sha256sum < "$index" | cut -d' ' -f1)" "$(stat -c %s "$index")" > "dists/$2/Release")
}

# The mirrors the fetches are given: the repositories under $repos (dead is not there), and
# down, a server that refuses every connection, which apt reports as a warning only.
mirror_of() {
    [ "$1" = down ] && echo "http://127.0.0.1:9/debian" || echo "$repos/$1/debian"
}

# The apt configurations the fetches read, of those mirrors.
# fetch_fixture_list NAME[:SUITE]... ROOT: a one-line list of them, in that order, the suite
# bookworm unless given.
fetch_fixture_list() {
    local root="${!#}" entry
    bookworm_release "$root"
    for entry in "${@:1:$#-1}"; do
        [ "$entry" != "${entry%:*}" ] || entry+=":bookworm"
        echo "deb $(mirror_of "${entry%:*}") ${entry#*:} main"
    done | put "$root" etc/apt/sources.list
}

fetch_fixture_vendor_lacking() {
    fetch_fixture_list good "$1"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm\nComponents: main\n' "$repos/vendor/debian" |
        put "$1" etc/apt/sources.list.d/media-server.sources
}

fetch_fixture_disabled_dead() {
    bookworm_release "$1"
    printf 'Types: deb\nURIs: %s/debian\nSuites: bookworm\nComponents: main\nEnabled: off\n\n' "$repos/dead" |
        put "$1" etc/apt/sources.list.d/debian.sources
    printf 'Types: deb\nURIs: %s/debian\nSuites: bookworm\nComponents: main\n' "$repos/good" >> "$1/etc/apt/sources.list.d/debian.sources"
}

# What the test's apt may write to outside the private configuration: every name, size and time.
machine_snapshot() {
    find "$work/machine" -printf '%P %s %T@\n' | sort
}

# fetch_case NAME FIXTURE PATH OUTCOME PASSED-OVER...: fetches tiny 1.0-2 of trixie into a
# folder of its own, named by an absolute or a relative PATH, the fixture's apt configuration
# (FIXTURE with its arguments) giving the mirrors. OUTCOME is fetched, refused (no mirror
# offers it) or failed; the fetch passes over exactly those named (dead, down, vendor or other), in that
# order, saying why. The destination's parent holds a bookworm fetch's indexes.
fetch_case() {
    local name="$1" fixture="$2" path="$3" outcome="$4" expected="" mirror offered
    shift 4
    for mirror in "$@"; do
        case "$mirror" in dead|down) offered="nothing that could be read" ;; vendor) offered=0.9-1 ;; other) offered="no tiny" ;; esac
        expected+="passing over $(mirror_of "$mirror"): its trixie suite offers $offered"$'\n'
    done
    local case_dir="$work/cases/${fixture// /-}" passed status before destination
    local folder="$case_dir/third_party/tiny-1.0"
    [ "$path" = absolute ] && destination="$folder" || destination="${folder#"$case_dir/"}"
    $fixture "$case_dir/root"
    mkdir -p "$(dirname "$folder")/.apt/bookworm/lists"
    fetch_root="$case_dir/root"
    before="$(machine_snapshot)"

    (set -euo pipefail; unset HALVORA_DEBIAN_MIRROR; cd "$case_dir"
     fetch_debian_source_once tiny tiny 1.0-2 trixie "$destination" tone.txt) >"$work/stdout" 2>"$work/stderr"
    status=$?
    passed="$(grep '^passing over' "$work/stderr")"
    echo "$name: $outcome (status $status)${passed:+; }${passed//$'\n'/; }"

    [ "$passed" = "${expected%$'\n'}" ] || fail "$name: passed over '$passed', expected '$expected'"
    [ "$(machine_snapshot)" = "$before" ] || fail "$name: apt wrote outside the private configuration"
    ! grep -E "Problem unlinking|unsandboxed" "$work/stderr" || fail "$name: apt warned as above"
    [ ! -e "$folder.tmp" ] || fail "$name: $folder.tmp left"
    [ -d "$(dirname "$folder")/.apt/bookworm" ] || fail "$name: the bookworm indexes were removed"
    if [ "$outcome" = fetched ]; then
        [ $status -eq 0 ] && grep -qx "tiny fetched into $folder" "$work/stdout" && [ -f "$folder/tone.txt" ] ||
            fail "$name: status $status, $(ls "$folder" 2>&1), $(tail -n 3 "$work/stderr")"
        return
    fi
    [ $status -ne 0 ] || fail "$name: the fetch succeeded"
    [ ! -e "$folder" ] && [ ! -e "$(dirname "$folder")/.apt/trixie" ] ||
        fail "$name: left $(ls -A "$(dirname "$folder")" "$(dirname "$folder")/.apt")"
    [ "$outcome" = refused ] || return
    for mirror in "$@" HALVORA_DEBIAN_MIRROR; do
        [ "$mirror" = HALVORA_DEBIAN_MIRROR ] || mirror="$(mirror_of "$mirror")"
        grep -v "^passing over" "$work/stderr" | grep -qF "$mirror" || fail "$name: the error names no $mirror"
    done
}

# The fetches on repositories in local folders, through a test configuration of apt that reads
# nothing of this machine's (no configuration parts, no caches, no lists) and accepts unsigned
# repositories, as the private sources line names none as trusted. That configuration's own
# sources name a mirror that is not there: the fetch must read none of them.
use_test_apt() {
    repos="file://$work/repos"
    mkdir -p "$work/machine/etc/apt.conf.d" "$work/machine/etc/sources.list.d" "$work/machine/state" "$work/machine/cache"
    echo "the machine's" | tee "$work/machine/cache/pkgcache.bin" > "$work/machine/cache/srcpkgcache.bin"
    echo "deb-src $repos/dead/debian trixie main" | tee "$work/machine/etc/sources.list" > "$work/machine/etc/sources.list.d/machine.list"
    cat > "$work/machine/apt.conf" <<EOF
Dir::Etc "$work/machine/etc/";
Dir::State "$work/machine/state/";
Dir::Cache "$work/machine/cache/";
Acquire::Retries "0";
Acquire::AllowInsecureRepositories "true";
APT::Get::AllowUnauthenticated "true";
EOF
    export APT_CONFIG="$work/machine/apt.conf"

    # The mirrors come from the fixture's apt configuration, not this machine's.
    eval "configured_$(declare -f debian_mirror_uris)"
    debian_mirror_uris() { configured_debian_mirror_uris "$fetch_root"; }
}

fetch_cases() {
    use_test_apt
    repository "$work/repos/good/debian" trixie 1.0-2
    repository "$work/repos/vendor/debian" trixie 0.9-1
    repository "$work/repos/broken/debian" trixie 1.0-2
    repository "$work/repos/other/debian" trixie
    rm "$work/repos/broken/debian/pool/main/t/tiny/tiny_1.0.orig.tar.xz"

    fetch_case "the first mirror dead" "fetch_fixture_list dead good vendor" absolute fetched dead
    fetch_case "a vendor's /debian lacking the revision" fetch_fixture_vendor_lacking absolute fetched vendor
    fetch_case "the release named by its alias" "fetch_fixture_list good:stable" absolute fetched
    fetch_case "a disabled stanza naming a dead mirror" fetch_fixture_disabled_dead absolute fetched
    fetch_case "a relative destination" "fetch_fixture_list good" relative fetched
    fetch_case "no mirror serving" "fetch_fixture_list other vendor down dead" absolute refused other vendor down dead
    fetch_case "the index offers it, its files are gone" "fetch_fixture_list broken" absolute failed
}

# package_file PACKAGE-ARCH PATH [TARGET]: PATH in that package's files, a file that names the
# package or a symbolic link to TARGET.
package_file() {
    local path="$work/files/$1/$2"
    mkdir -p "$(dirname "$path")"
    if [ $# -gt 2 ]; then ln -s "$3" "$path"; else echo "$1" > "$path"; fi
}

# binary_package NAME ARCH [DEPENDS]: the made-up package NAME 1.0 for ARCH, of the files that
# package_file put under NAME-ARCH, into $work/debs.
binary_package() {
    local tree="$work/files/$1-$2"
    mkdir -p "$tree/DEBIAN" "$work/debs"
    printf 'Package: %s\nVersion: 1.0\nArchitecture: %s\nMaintainer: A Fixture <fixture@example.invalid>\n%sDescription: a fixture\n' \
        "$1" "$2" "${3:+Depends: $3$'\n'}" > "$tree/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$tree" "$work/debs/${1}_1.0_$2.deb" >/dev/null
}

# binary_repository FOLDER SUITE NAME...: an unsigned repository whose SUITE offers the packages
# NAME for arm64 and amd64.
binary_repository() {
    local folder="$1" suite="$2" name arch index
    shift 2
    mkdir -p "$folder/pool"
    for name in "$@"; do cp "$work/debs/${name}_1.0_"*.deb "$folder/pool/"; done
    for arch in amd64 arm64; do
        index="dists/$suite/main/binary-$arch/Packages"
        mkdir -p "$folder/${index%/*}"
        (cd "$folder" && dpkg-scanpackages -a "$arch" pool > "$index" 2>/dev/null)
    done
    (cd "$folder" &&
        printf 'Suite: %s\nDate: Sat, 01 Jan 2000 00:00:00 UTC\nSHA256:\n' "$suite" &&
        for arch in amd64 arm64; do
            index="main/binary-$arch/Packages"
            printf ' %s %s %s\n' "$(sha256sum < "dists/$suite/$index" | cut -d' ' -f1)" "$(stat -c %s "dists/$suite/$index")" "$index"
        done) > "$folder/dists/$suite/Release"
}

# packages_case NAME FOLDER MIRRORS OUTCOME PASSED-OVER...: fetches tiny-dev for arm64 from
# bookworm into $work/packages/FOLDER, the one-line list of MIRRORS (a space-separated list) being
# the apt configuration. OUTCOME is fetched, present (nothing fetched) or refused (no mirror
# offers it all); the fetch passes over exactly those named, in that order, saying why.
packages_case() {
    local name="$1" folder="$work/packages/third_party/$2" mirrors="$3" outcome="$4" status passed expected="" mirror
    shift 4
    for mirror in "$@"; do expected+="passing over $(mirror_of "$mirror"): its bookworm suite does not offer them all for arm64"$'\n'; done
    # shellcheck disable=SC2086
    fetch_fixture_list $mirrors "$work/packages/root"
    fetch_root="$work/packages/root"
    mkdir -p "$work/packages/third_party/.apt/bookworm/lists"
    local before
    before="$(machine_snapshot)"

    (set -euo pipefail; unset HALVORA_DEBIAN_MIRROR
     fetch_debian_packages_once "tiny root" arm64 bookworm "$folder" tiny-dev) >"$work/stdout" 2>"$work/stderr"
    status=$?
    passed="$(grep '^passing over' "$work/stderr")"
    echo "$name: $outcome (status $status)${passed:+; }${passed//$'\n'/; }"

    [ "$passed" = "${expected%$'\n'}" ] || fail "$name: passed over '$passed', expected '$expected'"
    [ "$(machine_snapshot)" = "$before" ] || fail "$name: apt wrote outside the private configuration"
    [ ! -e "$folder.tmp" ] && [ ! -e "$work/packages/third_party/.apt/bookworm-arm64" ] || fail "$name: left its work behind"
    [ -d "$work/packages/third_party/.apt/bookworm" ] || fail "$name: the bookworm indexes were removed"
    case "$outcome" in
        fetched) grep -qx "tiny root fetched into $folder" "$work/stdout" ;;
        present) grep -qx "tiny root already present in $folder" "$work/stdout" ;;
        refused) [ $status -ne 0 ] && [ ! -e "$folder" ] ;;
    esac || fail "$name: status $status, $(cat "$work/stdout") $(tail -n 3 "$work/stderr")"
    [ "$outcome" = refused ] || [ $status -eq 0 ] || fail "$name: status $status"
    [ "$outcome" = refused ] || return
    for mirror in tiny-dev arm64 bookworm HALVORA_DEBIAN_MIRROR $(for m in $mirrors; do mirror_of "$m"; done); do
        grep -v "^passing over" "$work/stderr" | grep -qF "$mirror" || fail "$name: the error names no $mirror"
    done
}

# expect_root_file NAME PATH TEXT: PATH under the fetched root reads TEXT, through no absolute link.
expect_root_file() {
    local root="$work/packages/third_party/arm64-root" path="$2"
    [ "$(cat "$root/$path" 2>/dev/null)" = "$3" ] || fail "$1: $path reads '$(cat "$root/$path" 2>&1)', expected '$3'"
    while [ "$path" != . ]; do
        case "$(readlink "$root/$path")" in /*) fail "$1: $path is an absolute link" ;; esac
        path="$(dirname "$path")"
    done
}

# Binary packages unpacked into a root of their own, with what they depend on, for another
# architecture than the machine's: from repositories in local folders, as for the fetch above.
packages_cases() {
    use_test_apt
    local arch root="$work/packages/third_party/arm64-root"
    # A bookworm library still under /lib; the headers' package links to it by an absolute path,
    # as Debian links across /usr, and carries a configuration link into /usr/share.
    for arch in arm64 amd64; do
        package_file "tiny-lib-$arch" lib/aarch64-linux-gnu/libtiny.so.1
        package_file "tiny-dev-$arch" usr/include/tiny.h
        package_file "tiny-dev-$arch" usr/lib/aarch64-linux-gnu/libtiny.so /lib/aarch64-linux-gnu/libtiny.so.1
        package_file "tiny-dev-$arch" usr/share/tiny/tiny.conf
        package_file "tiny-dev-$arch" etc/tiny/tiny.conf /usr/share/tiny/tiny.conf
        binary_package tiny-lib "$arch"
        binary_package tiny-dev "$arch" tiny-lib
    done
    binary_repository "$work/repos/good/debian" bookworm tiny-lib tiny-dev
    binary_repository "$work/repos/partial/debian" bookworm tiny-dev

    packages_case "the first mirror dead" arm64-root "dead good" fetched dead
    [ "$(readlink "$root/lib")" = usr/lib ] || fail "merged /usr: lib is $(readlink "$root/lib" || echo "no link")"
    expect_root_file "the dependency, under /lib" usr/lib/aarch64-linux-gnu/libtiny.so.1 tiny-lib-arm64
    expect_root_file "the headers" usr/include/tiny.h tiny-dev-arm64
    expect_root_file "a link across /usr" usr/lib/aarch64-linux-gnu/libtiny.so tiny-lib-arm64
    expect_root_file "a link from /etc" etc/tiny/tiny.conf tiny-dev-arm64
    [ -f "$root/etc/ld.so.cache" ] && [ ! -s "$root/etc/ld.so.cache" ] || fail "the loader's cache is not there and empty"

    packages_case "fetched before, the mirror dead now" arm64-root dead present
    packages_case "a dependency missing, another mirror down" other-root "partial down" refused partial down
}

"${2:?which cases: mirror, revision, unreadable, fetch or packages}_cases"
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
