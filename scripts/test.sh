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
vn_check_ctest_options "$0" "$@"

vn_private_runtime_until_exit
"$root/scripts/build.sh"
build="${VN_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "${args[@]+"${args[@]}"}")
if [ "${VN_SKIP_SANITIZERS:-0}" != "1" ]; then
  "$root/scripts/sanitize.sh"
fi
