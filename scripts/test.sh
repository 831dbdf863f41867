#!/usr/bin/env bash
# Builds everything and runs every test, then the native library's tests again
# under AddressSanitizer/UndefinedBehaviorSanitizer and ThreadSanitizer.
#   VN_SKIP_SANITIZERS=1 scripts/test.sh   skips the second part
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${VN_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
if [ "${VN_SKIP_SANITIZERS:-0}" != "1" ]; then
  "$root/scripts/sanitize.sh"
fi
