# Sourced by the scripts that run sanitizer builds.

# LeakSanitizer's options, with the suppressions of REPO. The sanitizers split their options
# at spaces, colons and commas, which a checkout's path may hold: the path is quoted.
lsan_options() {
    echo "suppressions='$1/tests/sanitizers/lsan.supp':print_suppressions=0"
}
