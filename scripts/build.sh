#!/usr/bin/env bash
# Configures (once) and builds into build/ (VN_BUILD_DIR), after
# scripts/setup.sh has checked the Debian packages.
#   scripts/build.sh [--target NAME...] [-j N] [--clean-first] [-v] [-- NINJA ARGUMENTS...]
#   e.g. scripts/build.sh --target kx264 vn-virtual-unit
# It passes these on to cmake --build:
#   --target NAME..., -t NAME...   build only these targets (default: all)
#   -j N, --parallel N             N jobs at a time (default: ninja's choice)
#   --clean-first                  clean before building
#   -v, --verbose                  show each command
#   -- ...                         everything after it goes to ninja as it is
# Any other argument is refused before anything is installed or built, and so
# is a target the build does not have (once build/ is configured; on the first
# run, right after configuring).
#   --help, --version
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"

args=("$@")
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help|--version) vn_answer_help_or_version "$0" "$1" ;;
    --target|-t)
      [ $# -ge 2 ] && [[ "$2" != -* ]] || vn_usage_error "$0" "$1 needs a target name"
      while [ $# -ge 2 ] && [[ "$2" != -* ]]; do
        [[ "$2" =~ ^[A-Za-z0-9_.+/-]+$ ]] || vn_usage_error "$0" "'$2' is no target name"
        targets+=("$2")
        shift
      done ;;
    -j|--parallel)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "$1 takes a whole number above 0"
      shift ;;
    -j*)
      [[ "${1:2}" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "-j takes a whole number above 0, not '${1:2}'" ;;
    --clean-first|-v|--verbose) ;;
    --) break ;;
    -*) vn_usage_error "$0" "unknown option '$1' (the cmake --build options it passes on are listed there)" ;;
    *) vn_usage_error "$0" "unexpected argument '$1' (a target name goes after --target)" ;;
  esac
  shift
done

build="${VN_BUILD_DIR:-$root/build}"
# Asks the build files themselves, so a target added to CMake needs no list here.
check_targets() {
  local t
  for t in "${targets[@]+"${targets[@]}"}"; do
    ninja -C "$build" -t query "$t" >/dev/null 2>&1 || vn_usage_error "$0" "unknown target '$t'"
  done
}
if [ -f "$build/build.ninja" ]; then
  check_targets
fi

vn_private_runtime_until_exit
"$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  # Quiet, but not silent: its own output is long and says little to a newcomer.
  printf '%s\n' "build: configuring $build (once): CMake looks for the compiler, Qt, JUCE and the other" \
    "build: packages and writes the build files, in half a minute to a minute; then ninja counts its steps" >&2
  # Line tables only: backtraces stay readable, and the build takes far less time
  # than with full debug information.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
  check_targets
fi
cmake --build "$build" "${args[@]+"${args[@]}"}"
