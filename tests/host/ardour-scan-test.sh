#!/bin/sh
# Scans the built bundle with Ardour's headless VST3 scanner, as Ardour does when
# it looks for plug-ins, and checks the entry it records in its cache. Takes the
# newest Ardour installed (/usr/lib/ardourN); exits 77, which ctest reports as
# skipped, when none is.
#   ardour-scan-test.sh BUNDLE [LIBRARY FOLDER, default /usr/lib]
bundle="$1"
libraries="${2:-/usr/lib}"
scanner=$(ls -d "$libraries"/ardour[0-9]*/ardour-vst3-scanner 2>/dev/null | sort -V | tail -n 1)

if [ ! -x "$scanner" ]; then
    echo "no Ardour VST3 scanner in $libraries/ardour*/: Ardour is not installed"
    exit 77
fi

# Each major version keeps its libraries and its cache under its own name (ardour8).
ardour_lib="${scanner%/*}"
echo "scanning with $scanner"

# The scanner writes its cache below XDG_CACHE_HOME, so pin that to the test's HOME.
export XDG_CACHE_HOME="$HOME/.cache"
LD_LIBRARY_PATH="$ardour_lib" "$scanner" --force --verbose "$bundle" || { echo "the scanner failed"; exit 1; }

cache=$(find "$XDG_CACHE_HOME/${ardour_lib##*/}" -name '*.v3i' 2>/dev/null | head -n 1)
[ -n "$cache" ] || { echo "the scanner wrote no cache entry"; exit 1; }

entry=$(grep -o '<VST3Info [^>]*>' "$cache")
[ -n "$entry" ] || { echo "no VST3Info in $cache:"; cat "$cache"; exit 1; }

status=0
for expected in 'name="Halvora Studio"' 'vendor="Omrek"' 'n_inputs="64"' 'n_outputs="64"'; do
    case "$entry" in
        *" $expected"*) ;;
        *) echo "expected $expected in: $entry"; status=1 ;;
    esac
done
exit $status
