#!/usr/bin/env bash
# Builds everything into build/ and runs every test, then builds the native
# library and its tests twice more, into build-asan/ (AddressSanitizer with
# UndefinedBehaviorSanitizer) and build-tsan/ (ThreadSanitizer), and runs them
# there (scripts/sanitize.sh).
#   scripts/test.sh [CTEST OPTIONS...]     e.g. scripts/test.sh -R Preset -j 4
# The ctest options it passes on (ctest --help says more):
#   -R REGEX, -E REGEX      run only the tests whose names match / do not match
#   -L REGEX, -LE REGEX     the same by label
#   -j N                    N tests at a time (default: every core)
#   --repeat until-fail:N   (or until-pass:N, after-timeout:N) run each test again
#   --timeout SECONDS       the longest a test may run
#   -V, -VV, --output-on-failure, --stop-on-failure, --rerun-failed, -N
# Any other argument is refused before anything is installed or built.
#   --help, --version
#   VN_SKIP_SANITIZERS=1 scripts/test.sh         skips the second part
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"

args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help|--version) vn_answer_help_or_version "$0" "$1" ;;
    -R|-E|-L|-LE)
      [ $# -ge 2 ] && [ -n "$2" ] || vn_usage_error "$0" "$1 needs a pattern"
      shift ;;
    -j)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "-j takes a whole number above 0"
      shift ;;
    -j*)
      [[ "${1:2}" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "-j takes a whole number above 0, not '${1:2}'" ;;
    --repeat)
      [ $# -ge 2 ] && [[ "$2" =~ ^(until-fail|until-pass|after-timeout):[1-9][0-9]*$ ]] ||
        vn_usage_error "$0" "--repeat takes until-fail:N, until-pass:N or after-timeout:N"
      shift ;;
    --timeout)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "--timeout takes a whole number of seconds"
      shift ;;
    -V|-VV|--output-on-failure|--stop-on-failure|--rerun-failed|-N) ;;
    -*) vn_usage_error "$0" "unknown option '$1' (the ctest options it passes on are listed there)" ;;
    *) vn_usage_error "$0" "unexpected argument '$1' (a test name goes after -R)" ;;
  esac
  shift
done

vn_private_runtime_until_exit
"$root/scripts/build.sh"
build="${VN_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "${args[@]+"${args[@]}"}")
if [ "${VN_SKIP_SANITIZERS:-0}" != "1" ]; then
  "$root/scripts/sanitize.sh"
fi
