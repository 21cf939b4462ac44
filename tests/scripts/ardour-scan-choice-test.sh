#!/usr/bin/env bash
# Which Ardour the scanner test takes, on library folders holding stand-in scanners: the
# newest major version, with its own libraries and cache folder; a skip only when there is
# none, saying so.
#   ardour-scan-choice-test.sh PATH/TO/ardour-scan-test.sh
set -u

[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/ardour-scan-test.sh" >&2; exit 2; }
scan_test="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

good_entry='<VST3Info uid="0" name="Halvora Studio" vendor="Omrek" n_inputs="64" n_outputs="64">'
wrong_entry='<VST3Info uid="0" name="Halvora Studio" vendor="Omrek" n_inputs="2" n_outputs="2">'

# scanner FOLDER ENTRY: a stand-in that, run with its own folder's libraries, records ENTRY in
# its own version's cache folder, as Ardour's does.
scanner() {
    mkdir -p "$1"
    cat > "$1/ardour-vst3-scanner" <<EOF
#!/bin/sh
[ "\$LD_LIBRARY_PATH" = "$1" ] || { echo "run with the libraries of \$LD_LIBRARY_PATH"; exit 1; }
mkdir -p "\$XDG_CACHE_HOME/${1##*/}/vst"
echo '<VST3Cache>$2</VST3Cache>' > "\$XDG_CACHE_HOME/${1##*/}/vst/entry.v3i"
EOF
    chmod 755 "$1/ardour-vst3-scanner"
}

# scan_case NAME STATUS OUTPUT-PATTERN VERSION:ENTRY...: the scanner test's status and output
# with stand-ins of those versions installed, each recording the good entry or the wrong one.
scan_case() {
    local name="$1" expected="$2" pattern="$3" libraries="$tmp/case$((++case_number))" spec entry output status
    shift 3
    mkdir -p "$libraries"
    for spec in "$@"; do
        entry="$wrong_entry"
        [ "${spec#*:}" = good ] && entry="$good_entry"
        scanner "$libraries/ardour${spec%%:*}" "$entry"
    done
    output="$(HOME="$libraries/home" sh "$scan_test" "$tmp/Halvora Studio.vst3" "$libraries" 2>&1)"
    status=$?
    if [ $status -eq "$expected" ] && echo "$output" | grep -qE "$pattern"; then
        echo "ok   $name"
    else
        echo "FAIL $name: status $status (expected $expected), output:"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

case_number=0
#         name                          status output                         installed
scan_case "none installed"              77     "Ardour is not installed"
scan_case "Ardour 7 alone"              0      "ardour7/ardour-vst3-scanner"  7:good
scan_case "Ardour 8 alone"              0      "ardour8/ardour-vst3-scanner"  8:good
scan_case "Ardour 7 and 8: the newest"  0      "ardour8/ardour-vst3-scanner"  7:wrong 8:good
scan_case "Ardour 9 and 10: by version" 0      "ardour10/ardour-vst3-scanner" 9:wrong 10:good
scan_case "an entry of 2 in, 2 out"     1      'expected n_inputs="64"'       8:wrong

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
