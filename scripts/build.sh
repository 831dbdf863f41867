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
  # Quiet, but not silent: its own output is long and says little to a newcomer.
  printf '%s\n' "build: configuring $build (once): CMake looks for the compiler, Qt, JUCE and the other" \
    "build: packages and writes the build files, in half a minute to a minute; then ninja counts its steps" >&2
  # Line tables only: backtraces stay readable, and the build takes far less time
  # than with full debug information.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$build" "$@"
