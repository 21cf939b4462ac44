#!/bin/sh
# Checks the built bundle's shared object against the dynamic loader: it must ask for
# no kissfft library, which a desktop Linux rarely has (kissfft is compiled in), and
# export none of kissfft's functions, lest a host's own kissfft take the plug-in's calls.
# readelf comes with binutils, which the compiler needs.
bundle="$1"
set -- "$bundle"/Contents/*-linux/*.so
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected one shared object in $bundle/Contents/<architecture>-linux, found: $*"
    exit 1
fi
library="$1"

needed=$(readelf -d "$library" | grep '(NEEDED)') || { echo "readelf found no NEEDED entry in $library"; exit 1; }
echo "$needed"

status=0
if echo "$needed" | grep -qi kissfft; then
    echo "the bundle needs a kissfft library where it runs"
    status=1
fi

exported=$(readelf --dyn-syms -W "$library" | awk '$7 != "UND" && $8 ~ /^kiss_/ { print $8 }')
if [ -n "$exported" ]; then
    echo "the bundle exports kissfft's functions:" $exported
    status=1
fi
exit $status
