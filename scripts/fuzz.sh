#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer, every report fatal) and runs each for a while,
# starting from the seeds each target writes of itself and the saved
# findings. Not part of the test run; ctest only replays seeds and findings.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]
#   (the options may also follow the targets)
#   -t SECONDS   how long each target runs (default 300)
#   -j PARALLEL  how many targets run at the same time (default 4)
#   TARGET       a file name stem of fuzz/targets/, e.g. receive, preset_file
#                (default: every target)
#   --help, --version
#
# VN_FUZZ_BUILD (default build-fuzz/) holds the build, the corpora
# (corpus/<target>/), the logs (logs/<target>.log) and any crash input
# (artifacts/<target>/). A summary of executions and coverage per target ends
# the run; it fails when any target found something. VN_JOBS sets the build's
# parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
seconds=300
parallel=4
# Options may stand before or after the targets (fuzz.sh receive -t 20).
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t|-j)
      [ $# -ge 2 ] || vn_usage_error "$0" "$1 needs a value"
      [[ "$2" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "$1 takes a whole number above 0, not '$2'"
      if [ "$1" = -t ]; then seconds="$2"; else parallel="$2"; fi
      shift ;;
    -t*|-j*)
      value="${1:2}"
      [[ "$value" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$0" "${1:0:2} takes a whole number above 0, not '$value'"
      if [ "${1:0:2}" = -t ]; then seconds="$value"; else parallel="$value"; fi ;;
    --) shift; names+=("$@"); break ;;
    -h|--help|--version) vn_answer_help_or_version "$0" "$1" ;;
    -*) vn_usage_error "$0" "unknown option '$1'" ;;
    *) names+=("$1") ;;
  esac
  shift
done
set -- "${names[@]+"${names[@]}"}"

known=()
for f in "$root"/fuzz/targets/*.cpp; do known+=("$(basename "$f" .cpp)"); done
for t in "$@"; do
  if [[ " ${known[*]} " != *" $t "* ]]; then
    vn_usage_error "$0" "unknown target '$t'; the targets are: ${known[*]}"
  fi
done

"$root/scripts/setup.sh"
build="${VN_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${VN_JOBS:-$(nproc)}"

echo "== fuzz: configuring $build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" -DCMAKE_C_FLAGS="-fno-sanitize-recover=undefined" \
  -DVN_SANITIZE="address,undefined,fuzzer-no-link" -DVN_FUZZ=ON -DVN_BUILD_BENCHMARKS=OFF >/dev/null

mapfile -t all < "$build/fuzz-targets.txt"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

echo "== fuzz: building ${targets[*]}"
build_list=()
for t in "${targets[@]}"; do build_list+=("fuzz_$t" "fuzz_${t}_replay"); done
cmake --build "$build" -j "$jobs" --target "${build_list[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/logs"

run_one() {
  local t="$1" corpus="$build/corpus/$1" art="$build/artifacts/$1/"
  mkdir -p "$corpus" "$art"
  "$build/bin/fuzz_${t}_replay" --write-seeds "$corpus"
  # Every input that ever found something starts the corpus too.
  if [ -d "$root/fuzz/findings/$t" ]; then
    find "$root/fuzz/findings/$t" -maxdepth 1 -type f ! -name 'README*' ! -name '.*' -exec cp {} "$corpus/" \;
  fi
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$art" "$corpus" >"$build/logs/$t.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "== fuzz: $t for ${seconds}s"
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "fuzz: ${names[$i]} found something; see $build/logs/${names[$i]}.log" >&2; status=1; }
done

printf '\n%-20s %12s %8s %8s %8s\n' target executions cov ft corpus
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  corp=$(grep -o 'corp: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  printf '%-20s %12s %8s %8s %8s\n' "$t" "$execs" "$cov" "$ft" "$corp"
done
exit "$status"
