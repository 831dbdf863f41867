#!/usr/bin/env bash
# Builds the native library and its tests twice, under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and runs every test
# declared under native/. Any sanitizer report fails the run.
#   scripts/sanitize.sh [asan|tsan]...   (default: both; --help, --version)
# Anything else is refused before anything is configured or built.
# The builds go to build-asan/ and build-tsan/ (under VN_SANITIZE_BUILD_ROOT
# when set); VN_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
for k in "$@"; do
  case "$k" in
    asan|tsan) ;;
    -h|--help|--version) vn_answer_help_or_version "$0" "$k" ;;
    -*) vn_usage_error "$0" "unknown option '$k'" ;;
    *) vn_usage_error "$0" "unknown kind '$k' (asan or tsan)" ;;
  esac
done
jobs="${VN_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "VN_JOBS takes a whole number above 0, not '$jobs'"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)

vn_private_runtime_until_exit
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run() {
  local kind="$1" flags
  case "$kind" in
    asan) flags="address,undefined" ;;
    tsan) flags="thread" ;;
  esac
  local build="${VN_SANITIZE_BUILD_ROOT:-$root}/build-$kind"
  echo "== $kind: configuring $build"
  # -O1 with line tables: readable reports at a fraction of the -O2 -g build.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVN_SANITIZE="$flags" -DVN_BUILD_APP=OFF -DVN_BUILD_BENCHMARKS=OFF -DVN_WARNINGS_AS_ERRORS=ON >/dev/null
  echo "== $kind: building native/"
  cmake --build "$build" -j "$jobs" --target native/all
  echo "== $kind: testing native/"
  local log="$build/native-tests.log"
  local rc=0
  ctest --test-dir "$build/native" -j "$jobs" --output-on-failure --output-log "$log" || rc=$?
  # A report that did not end its process still counts.
  if grep -qE "ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error:" "$log"; then
    echo "sanitize: $kind found problems; see $log" >&2
    grep -nE "ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error:" "$log" | head -n 20 >&2
    rc=1
  fi
  [ "$rc" -eq 0 ] && echo "== $kind: clean"
  return "$rc"
}

status=0
for k in "${kinds[@]}"; do
  run "$k" || status=1
done
exit "$status"
