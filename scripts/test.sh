#!/usr/bin/env bash
# Builds everything into build/ and runs every test, then builds the native
# library and its tests twice more, into build-asan/ (AddressSanitizer with
# UndefinedBehaviorSanitizer) and build-tsan/ (ThreadSanitizer), and runs them
# there (scripts/sanitize.sh).
#   scripts/test.sh [ARGUMENTS FOR ctest...]     (--help, --version)
#   VN_SKIP_SANITIZERS=1 scripts/test.sh         skips the second part
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
"$root/scripts/build.sh"
build="${VN_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
if [ "${VN_SKIP_SANITIZERS:-0}" != "1" ]; then
  "$root/scripts/sanitize.sh"
fi
