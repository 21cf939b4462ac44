#!/usr/bin/env bash
# Checks how many jobs with_build_jobs gives a build, on fixtures: a meminfo, a /proc/self/cgroup
# and cgroup folders written here, with stand-ins for ninja (which reports its own count) and
# nproc. Each case runs a command that prints the CMAKE_BUILD_PARALLEL_LEVEL it is given.
#   build-jobs-test.sh PATH/TO/build-jobs.sh
set -u

[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/build-jobs.sh" >&2; exit 2; }
build_jobs_script="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

unlimited_v1=9223372036854771712

# Columns, | between them:
#   case
#   Ninja's count ("?" when its help names none; nproc then says 4)
#   MemAvailable in MiB ("-" no meminfo, "none" a meminfo without the line)
#   /proc/self/cgroup, lines split by ";" ("-" none)
#   cgroup folders, space-separated version:path=limit,usage[,inactive file] in MiB, or "max"
#     and "huge" (v1's unlimited) for the limit
#   CMAKE_BUILD_PARALLEL_LEVEL of the user ("-" unset)
#   what the build gets: a count, or "ninja" for none set (Ninja's own count)
#   the one line said, as a pattern ("" for no line at all)
cases=(
    "ample memory: Ninja's own count|17|23000|-||-|ninja|"
    "ample memory on two CPUs: still Ninja's 3|3|23000|-||-|ninja|"
    "3.6 GiB on four CPUs: two jobs|6|3686|-||-|2|^building with 2 jobs, not 6: 3.6 GiB of memory available \(about [0-9.]+ GiB for JUCE's largest file, [0-9.]+ GiB for each other job\)$"
    "1 GiB: one job, with a warning|6|1024|-||-|1|^building with 1 job, not 6: 1.0 GiB .*less than JUCE's largest file"
    "Ninja's count unknown: CPUs + 2|?|3686|-||-|2|not 6:"
    "a cgroup v1 limit below MemAvailable|10|23000|4:memory:/ci/job;1:cpu,cpuacct:/;0::/|v1:/ci/job=6144,44|-|4|^building with 4 jobs, not 10: 6.0 GiB"
    "a cgroup v2 limit below MemAvailable|10|23000|0::/user.slice/build|v2:/user.slice/build=6144,44|-|4|not 10: 6.0 GiB"
    "a parent's lower limit (v2)|10|23000|0::/user.slice/build|v2:/user.slice/build=max,40 v2:/user.slice=3800,100|-|2|3.6 GiB"
    "a parent's lower limit (v1)|10|23000|4:memory:/ci/job|v1:/ci/job=huge,40 v1:/ci=3800,100|-|2|3.6 GiB"
    "its own limit below its parent's|10|23000|0::/a/b|v2:/a/b=3800,100 v2:/a=6144,100|-|2|3.6 GiB"
    "a container: the mount's root is its cgroup|10|23000|4:memory:/docker/0123abcd|v1:/=3800,100|-|2|3.6 GiB"
    "inactive file cache counts as free|10|23000|4:memory:/ci/job|v1:/ci/job=6144,6144,6100|-|4|6.0 GiB"
    "cgroups without a limit: v1's huge number, v2's max|17|23000|4:memory:/ci/job;0::/a|v1:/ci/job=huge,900 v2:/a=max,900|-|ninja|"
    "the user's count wins over a small memory|6|1024|4:memory:/|v1:/=1024,100|3|3|"
    "the user's count wins over Ninja's|17|23000|-||40|40|"
    "a limit whose usage can't be read: the limit alone|10|23000|4:memory:/ci/job|v1:/ci/job=3800|-|2|3.7 GiB"
    "nothing readable: the CPUs alone|17|-|-||-|ninja|"
    "no MemAvailable, cgroup files missing or unreadable|17|none|4:memory:/ci/job;0::/a;garbage|v2:/a=max|-|ninja|"
)

mib_to_bytes() {
    case "$1" in
        max) echo max ;;
        huge) echo "$unlimited_v1" ;;
        *) echo $(($1 * 1048576)) ;;
    esac
}

# Writes the cgroup folders of one case under ROOT.
write_cgroups() {
    local root="$1" spec version path values limit usage inactive dir
    for spec in $2; do
        version="${spec%%:*}" path="${spec#*:}"
        values="${path#*=}" path="${path%%=*}"
        IFS=, read -r limit usage inactive <<< "$values"
        if [ "$version" = v1 ]; then dir="$root/memory${path%/}"; else dir="$root${path%/}"; fi
        mkdir -p "$dir"
        if [ "$version" = v1 ]; then
            mib_to_bytes "$limit" > "$dir/memory.limit_in_bytes"
            [ -z "$usage" ] || mib_to_bytes "$usage" > "$dir/memory.usage_in_bytes"
            printf 'cache 0\ntotal_inactive_file %s\ntotal_active_file 0\n' "$(mib_to_bytes "${inactive:-0}")" > "$dir/memory.stat"
        else
            mib_to_bytes "$limit" > "$dir/memory.max"
            [ -z "$usage" ] || mib_to_bytes "$usage" > "$dir/memory.current"
            printf 'anon 0\ninactive_file %s\nactive_file 0\n' "$(mib_to_bytes "${inactive:-0}")" > "$dir/memory.stat"
        fi
    done
}

write_stand_ins() {
    local bin="$1" ninja_jobs="$2"
    mkdir -p "$bin"
    if [ "$ninja_jobs" = "?" ]; then
        printf '#!/bin/sh\necho "usage: ninja [options] [targets...]" >&2\nexit 1\n' > "$bin/ninja"
    else
        printf '#!/bin/sh\necho "usage: ninja [options] [targets...]" >&2\necho "  -j N     run N jobs in parallel (0 means infinity) [default=%s on this system]" >&2\nexit 1\n' \
            "$ninja_jobs" > "$bin/ninja"
    fi
    printf '#!/bin/sh\necho 4\n' > "$bin/nproc"
    chmod +x "$bin/ninja" "$bin/nproc"
}

failures=0
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name ninja_jobs available proc_cgroup folders user_jobs expected note <<< "$entry"
    n=$((n + 1))
    dir="$tmp/$n"
    mkdir -p "$dir/cgroup"
    write_stand_ins "$dir/bin" "$ninja_jobs"
    case "$available" in
        -) ;;
        none) printf 'MemTotal:       24000000 kB\nMemFree:        20000000 kB\n' > "$dir/meminfo" ;;
        *) printf 'MemTotal:       %s kB\nMemFree:        1000 kB\nMemAvailable:   %s kB\n' $((available * 2048)) $((available * 1024)) > "$dir/meminfo" ;;
    esac
    [ "$proc_cgroup" = - ] || tr ';' '\n' <<< "$proc_cgroup" > "$dir/proc-cgroup"
    write_cgroups "$dir/cgroup" "$folders"

    got="$(
        set -euo pipefail
        PATH="$dir/bin:$PATH"
        if [ "$user_jobs" = - ]; then unset CMAKE_BUILD_PARALLEL_LEVEL; else export CMAKE_BUILD_PARALLEL_LEVEL="$user_jobs"; fi
        source "$build_jobs_script"
        meminfo_file="$dir/meminfo" proc_cgroup_file="$dir/proc-cgroup" cgroup_root="$dir/cgroup"
        with_build_jobs sh -c 'echo "${CMAKE_BUILD_PARALLEL_LEVEL:-ninja}"' 2> "$dir/said"
    )"
    status=$?
    said="$(cat "$dir/said")"

    problem=""
    if [ $status -ne 0 ]; then
        problem="ended with $status"
    elif [ "$got" != "$expected" ]; then
        problem="the build got '$got', not '$expected'"
    elif [ -z "$note" ] && [ -n "$said" ]; then
        problem="it said something"
    elif [ -n "$note" ] && ! grep -qE -- "$note" <<< "$said"; then
        problem="what it said does not match /$note/"
    elif [ -n "$said" ] && [ "$(wc -l <<< "$said")" -ne 1 ]; then
        problem="it said more than one line"
    fi
    if [ -n "$problem" ]; then
        failures=$((failures + 1))
        echo "FAIL $name: $problem"
        [ -z "$said" ] || sed 's/^/     said: /' <<< "$said"
    else
        echo "ok   $name${said:+: $said}"
    fi
done

[ $failures -eq 0 ] || { echo "$failures of $n cases failed"; exit 1; }
