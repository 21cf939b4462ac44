#!/bin/sh
# Scans the built bundle with Ardour's headless VST3 scanner, as Ardour does when
# it looks for plug-ins, and checks the entry it records in its cache. Exits 77,
# which ctest reports as skipped, when Ardour is not installed.
bundle="$1"
ardour_lib=/usr/lib/ardour7
scanner="$ardour_lib/ardour-vst3-scanner"

if [ ! -x "$scanner" ]; then
    echo "$scanner not found: the ardour package is not installed"
    exit 77
fi

# The scanner writes its cache below XDG_CACHE_HOME, so pin that to the test's HOME.
export XDG_CACHE_HOME="$HOME/.cache"
LD_LIBRARY_PATH="$ardour_lib" "$scanner" --force --verbose "$bundle" || { echo "the scanner failed"; exit 1; }

cache=$(find "$XDG_CACHE_HOME/ardour7" -name '*.v3i' 2>/dev/null | head -n 1)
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
