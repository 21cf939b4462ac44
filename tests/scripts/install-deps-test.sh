#!/usr/bin/env bash
# Runs install-deps.sh as a user who is not root (nobody, when this runs as root), with
# stand-ins for dpkg-query, apt-get and sudo first on a PATH that holds no real sudo, and
# checks how it answers a busy apt, an apt that refuses this user, and a machine without sudo.
#   install-deps-test.sh PATH/TO/install-deps.sh
set -u

[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/install-deps.sh" >&2; exit 2; }
script_name="${1##*/}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

# The repository may sit where that user can't read: the scripts, with what they source, go here.
mkdir "$tmp/scripts"
cp "$(dirname "$1")"/*.sh "$tmp/scripts/" && cp "$1" "$tmp/scripts/" || exit 1
chmod -R a+rX "$tmp/scripts"

if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    as_user=()
fi
if [ "$("${as_user[@]}" id -u)" -eq 0 ]; then
    echo "could not run as a user who is not root" >&2
    exit 1
fi

# What the scripts and the stand-ins run, and no more: /usr/bin may hold a real sudo.
tools=(bash env id mktemp cat grep sleep rm dirname)

# Everything is installed but these, taken from two of the script's lists.
missing="cmake xauth"

write_stand_ins() {
    local bin="$1" with_sudo="$2"

    cat > "$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# Reports the last argument installed unless it is one of ../missing.
read -r -a missing < "${BASH_SOURCE[0]%/*}/../missing"
for p in "${missing[@]}"; do [ "$p" != "${!#}" ] || exit 1; done
printf 'install ok installed'
EOF

    cat > "$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
# Answers call N with word N of ../answers (the last word for all later calls) and logs
# the call, leaving out its -o options, with the variables that reached it.
here="${BASH_SOURCE[0]%/*}/.."
read -r -a answers < "$here/answers"
calls=0
[ ! -f "$here/calls" ] || read -r calls < "$here/calls"
echo $((calls + 1)) > "$here/calls"
answer="${answers[calls]:-${answers[-1]}}"

args=()
while [ $# -gt 0 ]; do
    case "$1" in -o) shift ;; *) args+=("$1") ;; esac
    shift
done
echo "apt-get ${args[*]} (DEBIAN_FRONTEND=${DEBIAN_FRONTEND-} LC_ALL=${LC_ALL-})" >> "$here/log"

# apt's own texts.
case "$answer,${args[0]}" in
    ok,*) exit 0 ;;
    busy,update) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1234 (apt-get)"
                 echo "E: Unable to lock directory /var/lib/apt/lists/" ;;
    busy,*) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1234 (apt-get)"
            echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" ;;
    denied,update) echo "E: Could not open lock file /var/lib/apt/lists/lock - open (13: Permission denied)"
                   echo "E: Unable to lock directory /var/lib/apt/lists/" ;;
    denied,*) echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)"
              echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), are you root?" ;;
    unknown,*) echo "E: Unable to locate package ${args[-1]}" ;;
esac >&2
exit 100
EOF

    # Logs its options, then runs the command (yes) or refuses to (refuses).
    [ "$with_sudo" = no ] || {
        cat <<'EOF'
#!/usr/bin/env bash
line=sudo
while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do line+=" $1"; shift; done
echo "$line" >> "${BASH_SOURCE[0]%/*}/../log"
EOF
        if [ "$with_sudo" = refuses ]; then cat <<'EOF'
# As sudo -n answers when no password was given: its own status, not apt's.
echo "sudo: a password is required" >&2
exit 1
EOF
        else cat <<'EOF'
# Stays this user, as the test can't become root; with PATH and the assignments before the
# command alone, as sudo resets the environment.
vars=()
while [ $# -gt 0 ] && [[ $1 == [A-Za-z_]*=* ]]; do vars+=("$1"); shift; done
exec env -i PATH="$PATH" "${vars[@]}" "$@"
EOF
        fi
    } > "$bin/sudo"
    chmod 755 "$bin/dpkg-query" "$bin/apt-get"
    [ "$with_sudo" = no ] || chmod 755 "$bin/sudo"
}

failures=0

# run_case NAME SUDO ANSWERS STATUS MIN-MAX MESSAGES CALL...
#   SUDO      yes: the sudo stand-in is on PATH; refuses: one that runs nothing; no: no sudo at all
#   ANSWERS   apt-get's answers to its calls in turn (ok, busy, denied, unknown)
#   STATUS    0, or fail: any other status but a timeout's
#   MIN-MAX   the seconds the run may take
#   MESSAGES  lines the run's stderr must hold, one a line; a line after "!" it must not hold
#   CALL...   what sudo and apt-get logged, in order
run_case() {
    local name="$1" with_sudo="$2" answers="$3" status="$4" bounds="$5" messages="$6"
    shift 6
    local dir="$tmp/case$((++case_number))" expected_calls="" calls="" problems=() started elapsed code t line
    local min_ms=$((${bounds%-*} * 1000)) max_s=${bounds#*-}

    mkdir -p "$dir/bin"
    chmod 777 "$dir"
    chmod 755 "$dir/bin"
    for t in "${tools[@]}"; do ln -s "$(command -v "$t")" "$dir/bin/$t"; done
    write_stand_ins "$dir/bin" "$with_sudo"
    echo "$answers" > "$dir/answers"
    echo "$missing" > "$dir/missing"

    started=$(date +%s%N)
    timeout $((max_s + 10)) "${as_user[@]}" env -i PATH="$dir/bin" HOME="$dir" TMPDIR="$dir" \
        "$dir/bin/bash" "$tmp/scripts/$script_name" --display </dev/null >"$dir/out" 2>"$dir/err"
    code=$?
    elapsed=$((($(date +%s%N) - started) / 1000000))

    if [ $code -eq 124 ]; then
        problems+=("timed out")
    elif [ "$status" = 0 ] && [ $code -ne 0 ]; then
        problems+=("exit status $code, expected 0")
    elif [ "$status" = fail ] && [ $code -eq 0 ]; then
        problems+=("exit status 0, expected a failure")
    fi
    if [ $elapsed -lt $min_ms ] || [ $elapsed -gt $((max_s * 1000)) ]; then
        problems+=("took $((elapsed / 1000)).$(printf %03d $((elapsed % 1000))) s, expected $bounds s")
    fi
    [ $# -eq 0 ] || expected_calls="$(printf '%s\n' "$@")"
    [ ! -f "$dir/log" ] || calls="$(cat "$dir/log")"
    if [ "$calls" != "$expected_calls" ]; then
        problems+=("calls:"$'\n'"${calls:-(none)}"$'\n'"expected:"$'\n'"${expected_calls:-(none)}")
    fi
    while IFS= read -r line; do
        case "$line" in
            "") ;;
            !*) ! grep -qF -- "${line#!}" "$dir/err" || problems+=("the message \"${line#!}\", not expected") ;;
            *) grep -qF -- "$line" "$dir/err" || problems+=("no message \"$line\"") ;;
        esac
    done <<< "$messages"

    printf '%-4s %-28s %3d.%03d s\n' "$([ ${#problems[@]} -eq 0 ] && echo ok || echo FAIL)" \
        "$name" $((elapsed / 1000)) $((elapsed % 1000))
    if [ ${#problems[@]} -gt 0 ]; then
        failures=$((failures + 1))
        { printf '%s\n' "${problems[@]}" "stderr:"; sed 's/^/  /' "$dir/err"; } | sed 's/^/    /'
    fi
}

case_number=0
env_ok="(DEBIAN_FRONTEND=noninteractive LC_ALL=C)"
S="sudo -n"
U="apt-get update $env_ok"
I="apt-get install -y --no-install-recommends $missing $env_ok"
root_hint="these packages are missing: $missing
as root, run: apt-get update && apt-get install -y --no-install-recommends $missing"
# apt's own error, shown as it is: the packages are not left to root.
apt_alone() { printf '%s\n!as root, run' "$1"; }

#        name                       sudo answers      status seconds messages                                  calls
run_case "busy lock, then free"     yes  "ok busy ok" 0      10-19   "trying again in 10 s"                    "$S" "$U" "$S" "$I" "$S" "$I"
run_case "through sudo"             yes  ok           0      0-8     ""                                        "$S" "$U" "$S" "$I"
run_case "no sudo installed"        no   denied       fail   0-8     "$root_hint"
run_case "sudo refuses the user"    refuses ok        fail   0-8     "$root_hint"                              "$S"
run_case "update refused this user" yes  denied       fail   0-8     "$(apt_alone "(13: Permission denied)")"  "$S" "$U"
run_case "install refused the user" yes  "ok denied"  fail   0-8     "$(apt_alone "are you root?")"            "$S" "$U" "$S" "$I"
run_case "package not found"        yes  "ok unknown" fail   0-8     "$(apt_alone "Unable to locate package")" "$S" "$U" "$S" "$I"

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
