# Sourced by the scripts that build. with_build_jobs COMMAND... runs a configure (which builds
# JUCE's juceaide) or a build with as many parallel jobs as Ninja would run on these CPUs, but no
# more than the memory available holds, and says so when the memory sets the count. A
# CMAKE_BUILD_PARALLEL_LEVEL of the user's sets it instead, as it does for cmake --build.

# What one compile holds at its peak, resident, in MiB, measured on this build's own files:
# JUCE's juce_gui_basics.cpp the most (1.7 GiB with GCC, 1.9 with GCC for arm64, 2.2 with Clang
# under AddressSanitizer); the others up to 1.4, most of the large ones (JUCE's other modules,
# the tests) 0.6 to 0.9. Every job beside the largest is counted at the second figure.
largest_compile_mib=2300
other_compile_mib=900
# Kept free: the linker, Ninja, the page cache of the sources being compiled, the desktop.
memory_reserve_percent=10

# Where the memory figures come from; a test points these at fixtures.
meminfo_file=/proc/meminfo
proc_cgroup_file=/proc/self/cgroup
cgroup_root=/sys/fs/cgroup

# Ninja's own count (CPUs + 2, or 3 on two CPUs), as it reports it.
ninja_default_jobs() {
    local jobs cpus
    jobs="$(ninja --help 2>&1 | sed -n 's/.*\[default=\([0-9][0-9]*\) on this system\].*/\1/p')" || true
    if [ -z "$jobs" ]; then
        cpus="$(nproc)"
        case "$cpus" in 0 | 1) jobs=2 ;; 2) jobs=3 ;; *) jobs=$((cpus + 2)) ;; esac
    fi
    echo "$jobs"
}

# The first word of FILE when it is a number; nothing when it is not, or the file can't be read.
number_in() {
    local value=""
    { read -r value _ < "$1"; } 2>/dev/null || true
    if [[ "$value" =~ ^[0-9]+$ ]]; then echo "$value"; fi
}

# The value of KEY in a memory.stat FILE, or 0.
stat_value() {
    local value
    value="$(sed -n "s/^$2 \([0-9][0-9]*\)$/\1/p" "$1" 2>/dev/null)" || true
    echo "${value:-0}"
}

# The lower of two figures, either of which may be missing (empty).
lower_of() {
    if [ -z "$1" ] || { [ -n "$2" ] && [ "$2" -lt "$1" ]; }; then echo "$2"; else echo "$1"; fi
}

# MemAvailable of the machine in MiB; nothing when it can't be read.
meminfo_available_mib() {
    local kib
    kib="$(sed -n 's/^MemAvailable: *\([0-9][0-9]*\) kB$/\1/p' "$meminfo_file" 2>/dev/null)" || true
    if [ -n "$kib" ]; then echo $((kib / 1024)); fi
}

# What the limit of one cgroup FOLDER (of cgroup VERSION v1 or v2) still leaves, in MiB: its
# limit less its usage, but for the file pages on the inactive list, which the kernel takes back
# before it fails an allocation (usage counts the page cache that earlier builds left); the
# limit alone when the usage can't be read. Nothing when the folder sets no limit ("max", no
# file).
cgroup_folder_available_mib() {
    local version="$1" dir="$2" limit usage inactive
    if [ "$version" = v2 ]; then
        limit="$(number_in "$dir/memory.max")"
        usage="$(number_in "$dir/memory.current")"
        inactive="$(stat_value "$dir/memory.stat" inactive_file)"
    else
        limit="$(number_in "$dir/memory.limit_in_bytes")"
        usage="$(number_in "$dir/memory.usage_in_bytes")"
        inactive="$(stat_value "$dir/memory.stat" total_inactive_file)"
    fi
    [ -n "$limit" ] || return 0
    local left=$(((limit - ${usage:-0} + inactive) / 1048576))
    echo $((left > 0 ? left : 0))
}

# The least that a cgroup at PATH under MOUNT or any of its parents up to MOUNT leaves. In a
# container MOUNT is often the container's own cgroup and PATH the host's name for it.
cgroup_hierarchy_available_mib() {
    local version="$1" mount="$2" path="$3" least=""
    [[ "$path" == /* ]] || path=/
    local dir="$mount${path%/}"
    while :; do
        least="$(lower_of "$least" "$(cgroup_folder_available_mib "$version" "$dir")")"
        [ "${#dir}" -gt "${#mount}" ] || break
        dir="${dir%/*}"
    done
    echo "$least"
}

# The lower of MemAvailable and what this process's memory cgroups still allow, in MiB; nothing
# when neither can be read. Containers often show the host's /proc/meminfo under a lower limit.
memory_available_mib() {
    local least line controllers path left
    least="$(meminfo_available_mib)"
    if [ -r "$proc_cgroup_file" ]; then
        # Lines of hierarchy-ID:controllers:path; cgroup v2's has no controllers.
        while IFS= read -r line; do
            controllers="${line#*:}"
            path="${controllers#*:}"
            controllers="${controllers%%:*}"
            if [ -z "$controllers" ]; then
                left="$(cgroup_hierarchy_available_mib v2 "$cgroup_root" "$path")"
            elif [[ ",$controllers," == *,memory,* ]]; then
                left="$(cgroup_hierarchy_available_mib v1 "$cgroup_root/memory" "$path")"
            else
                continue
            fi
            least="$(lower_of "$least" "$left")"
        done < "$proc_cgroup_file"
    fi
    echo "$least"
}

# MiB as GiB with one decimal.
gib() {
    local tenths=$((($1 * 10 + 512) / 1024))
    echo "$((tenths / 10)).$((tenths % 10))"
}

# Sets build_jobs to the count for the next build and build_jobs_note to the line that says why
# when the memory, not the CPUs, sets it (empty otherwise).
choose_build_jobs() {
    build_jobs_note=""
    if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
        build_jobs="$CMAKE_BUILD_PARALLEL_LEVEL"
        return 0
    fi
    build_jobs="$(ninja_default_jobs)"
    local available usable memory_jobs=1
    available="$(memory_available_mib)"
    [ -n "$available" ] || return 0
    usable=$((available - available * memory_reserve_percent / 100))
    if [ "$usable" -ge "$largest_compile_mib" ]; then
        memory_jobs=$((1 + (usable - largest_compile_mib) / other_compile_mib))
    fi
    [ "$memory_jobs" -lt "$build_jobs" ] || return 0

    local count="$memory_jobs jobs"
    [ "$memory_jobs" -gt 1 ] || count="1 job"
    build_jobs_note="building with $count, not $build_jobs: $(gib "$available") GiB of memory available"
    if [ "$usable" -ge "$largest_compile_mib" ]; then
        build_jobs_note+=" (about $(gib "$largest_compile_mib") GiB for JUCE's largest file, $(gib "$other_compile_mib") GiB for each other job)"
    else
        build_jobs_note+=", less than JUCE's largest file may take (about $(gib "$largest_compile_mib") GiB): if the compiler is killed, free memory or add swap"
    fi
    build_jobs="$memory_jobs"
}

with_build_jobs() {
    choose_build_jobs
    if [ -n "$build_jobs_note" ]; then
        echo "$build_jobs_note" >&2
        CMAKE_BUILD_PARALLEL_LEVEL="$build_jobs" "$@"
    else
        "$@"
    fi
}
