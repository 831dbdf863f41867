#!/usr/bin/env bash
# Configures (once) and builds into build/ (VN_BUILD_DIR), after
# scripts/setup.sh has checked the Debian packages.
#   scripts/build.sh [ARGUMENTS FOR cmake --build...]
#   e.g. scripts/build.sh --target kx264      (--help, --version)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
"$root/scripts/setup.sh"
build="${VN_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  # Line tables only: backtraces stay readable, and the build takes far less time
  # than with full debug information.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$build" "$@"
