#!/usr/bin/env bash
# The fetch scripts' choices, on fixtures: which mirror an apt configuration gives
# (debian-source-test.sh <debian-source.sh> mirror), which revision of a source package is
# fetched from what a suite offers (... revision), and the message when the index can't be
# read (... unreadable). The hosts are made up: nothing here reaches a network.
set -u
source "${1:?usage: $0 <debian-source.sh> mirror|revision|unreadable}"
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

fixture_third_party_listed_first() {
    bookworm_release "$1"
    printf 'deb https://apps-vendor.example/apt bookworm main\ndeb http://deb-mirror.example/debian bookworm main\n' |
        put "$1" etc/apt/sources.list
}

fixture_old_release_archive_listed_first() {
    bookworm_release "$1"
    printf 'deb http://archive-mirror.example/debian buster main\ndeb http://deb-mirror.example/debian bookworm main\n' |
        put "$1" etc/apt/sources.list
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

# mirror_case NAME FIXTURE VARIABLE EXPECTED [STDERR-PATTERN]: the mirror chosen under the
# fixture's root with HALVORA_DEBIAN_MIRROR set to VARIABLE (empty: unset). FIXTURE may hold
# arguments, which come before the root.
mirror_case() {
    local name="$1" fixture="$2" variable="$3" expected="$4" pattern="${5:-}"
    local root="$work/${2// /-}" chosen
    [ -d "$root" ] || $fixture "$root"

    if [ -n "$variable" ]; then
        chosen="$(set -euo pipefail; HALVORA_DEBIAN_MIRROR="$variable" debian_mirror_uri "$root" 2>"$work/stderr")"
    else
        chosen="$(set -euo pipefail; unset HALVORA_DEBIAN_MIRROR; debian_mirror_uri "$root" 2>"$work/stderr")"
    fi
    expect_choice "$name" "$chosen" $? "$expected" "$pattern"
}

mirror_cases() {
    mirror_case "a cloud image's mirror+file list" fixture_cloud_image "" https://cloud-mirror.example/debian
    mirror_case "a container image's debian.sources" fixture_container_image "" http://container-mirror.example/debian
    mirror_case "a classic one-line sources.list" fixture_classic_list "" http://classic-mirror.example/debian
    mirror_case "URIs before Types, a disabled stanza" fixture_fields_in_another_order "" http://reordered-mirror.example/debian
    mirror_case "third-party sources beside a one-line Debian list" fixture_third_party_beside_classic_list "" \
        http://classic-mirror.example/debian
    mirror_case "a mirror list that is not there, beside a one-line list" fixture_mirror_list_missing_beside_classic_list "" \
        http://classic-mirror.example/debian
    mirror_case "no configuration, apt's example list" fixture_only_apt_example "" http://redirector.example/debian \
        "no Debian mirror found in the apt configuration: using http://redirector.example/debian"
    mirror_case "no configuration at all" fixture_nothing "" "" "HALVORA_DEBIAN_MIRROR"
    mirror_case "the variable set" fixture_cloud_image http://chosen-mirror.example/debian/ http://chosen-mirror.example/debian
    mirror_case "the variable set, no configuration" fixture_nothing file:///srv/mirror/debian file:///srv/mirror/debian
    mirror_case "the variable holding two words" fixture_cloud_image "http://a.example/debian [trusted=yes]" "" \
        "HALVORA_DEBIAN_MIRROR must be one URI"
    mirror_case "a third-party repository listed before Debian's" fixture_third_party_listed_first "" \
        http://deb-mirror.example/debian
    mirror_case "an old release's archive listed first" fixture_old_release_archive_listed_first "" \
        http://deb-mirror.example/debian
    local release value
    for release in bookworm:stable bookworm:oldstable forky:testing forky:unstable forky:sid; do
        mirror_case "the release named ${release#*:} on ${release%:*}" "fixture_alias_suite ${release/:/ }" "" \
            http://alias-mirror.example/debian
    done
    mirror_case "LMDE: its own codename and Debian's" fixture_lmde "" https://deb-mirror.example/debian
    for value in false off No WITHOUT Disable 0; do
        mirror_case "Enabled: $value" "fixture_enabled $value" "" http://enabled-mirror.example/debian
    done
    for value in yes True on; do
        mirror_case "Enabled: $value" "fixture_enabled $value" "" http://switched-mirror.example/debian
    done
    mirror_case "tabs between a field and its values" fixture_tabs "" http://tab-mirror.example/debian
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

# A mirror whose index can't be read stops the fetch with one message that says what to do.
unreadable_cases() {
    local message folder="$work/fetched/juce-8.0.6"
    message="$(set -euo pipefail; HALVORA_DEBIAN_MIRROR="file://$work/no-mirror" fetch_debian_source juce 8.0.6+ds-2 trixie "$folder" 2>&1 >/dev/null)"
    local status=$?
    echo "an unreadable index: status $status; $(echo "$message" | tail -n 2)"
    [ $status -ne 0 ] || fail "an unreadable index: the fetch succeeded"
    for part in "juce" "8.0.6\+ds-2" "trixie" "file://$work/no-mirror" "nothing that could be read" "HALVORA_DEBIAN_MIRROR"; do
        echo "$message" | tail -n 2 | grep -qE "$part" || fail "an unreadable index: the message names no '$part'"
    done
    [ ! -e "$folder" ] || fail "an unreadable index: $folder was made"
}

"${2:?which cases: mirror, revision or unreadable}_cases"
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
