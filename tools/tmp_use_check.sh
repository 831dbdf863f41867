#!/usr/bin/env bash
# Runs tests of an existing build with TMPDIR set to a fresh folder and with
# a private, empty /tmp of their own, then lists every name they made in /tmp,
# removed again or not (the X servers' sockets and locks aside): the tests
# take their scratch files, folders and sockets from TMPDIR, so the list must
# stay empty. Needs root and unshare (util-linux) for the private /tmp (a mount
# namespace, seen by nothing else), so other sessions' files in the real /tmp
# never count. A checkout or build under /tmp stays in sight of the tests.
# Exit status 1 when a name was made there.
#   tools/tmp_use_check.sh [CTEST OPTIONS...]     e.g. tools/tmp_use_check.sh -R 'Link|VirtualUnit' -j3
# The ctest options it passes on are those of scripts/test.sh:
#   -R REGEX, -E REGEX, -L REGEX, -LE REGEX, -j N, --repeat until-fail:N (until-pass:N,
#   after-timeout:N), --timeout SECONDS, -V, -VV, --output-on-failure,
#   --stop-on-failure, --rerun-failed, -N
# Any other argument is refused before anything is run.
#   --help, --version
# VN_BUILD_DIR=DIR checks DIR (default build/); nothing is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
vn_check_ctest_options "$0" "$@"
build_given="${VN_BUILD_DIR:-$root/build}"
[ -f "$build_given/CTestTestfile.cmake" ] ||
  { echo "tmp_use_check: $build_given holds no configured build (scripts/build.sh makes one)" >&2; exit 2; }
build="$(cd "$build_given" && pwd)"
[ "$(id -u)" = 0 ] && command -v unshare >/dev/null ||
  { echo "tmp_use_check: needs root and unshare for a private /tmp" >&2; exit 2; }

# The scratch folder (the watcher's list, ctest's output) and the tests' TMPDIR
# lie outside /tmp when they can, in the build when they cannot (the build is
# kept in sight below). TMPDIR stays short: the scripts' tests nest a socket a
# few folders deep in it, and a socket's path holds at most 107 bytes.
scratch="$(mktemp -d /var/tmp/vnc.XXXXXX 2>/dev/null || mktemp -d "$build/tmpcheck.XXXXXX")"
tmpdir="$(mktemp -d /var/tmp/vnt.XXXXXX 2>/dev/null || mktemp -d "$build/vnt.XXXXXX")"
trap 'rm -rf "$scratch" "$tmpdir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export VN_TMPCHECK_DIR="$scratch" VN_TMPCHECK_TMPDIR="$tmpdir" VN_TMPCHECK_ROOT="$root" VN_TMPCHECK_BUILD="$build"
# In the namespace: the real /tmp stays open (descriptor 9) under the empty
# one, and every folder the run needs that lies under /tmp (the source tree,
# the build, the scratch folders) is bound back at its own path from there.
# All that happens before the watcher starts, so none of it counts. Each wait
# has its end: the watcher's start 10 s, each test its ctest time-out.
unshare --mount --propagation private -- bash -c '
  set -u
  exec 9</tmp
  mount -t tmpfs -o mode=1777 tmpcheck /tmp || exit 3
  for path in "$VN_TMPCHECK_ROOT" "$VN_TMPCHECK_BUILD" "$VN_TMPCHECK_DIR" "$VN_TMPCHECK_TMPDIR"; do
    case "$path" in
      /tmp/*)
        [ -d "$path" ] && continue  # already in sight through an outer folder
        mkdir -p "$path" && mount --no-canonicalize --bind "/proc/self/fd/9/${path#/tmp/}" "$path" || exit 3 ;;
    esac
  done
  exec 9<&-
  # Every name made directly in /tmp during the run, removed again or not.
  python3 -c "
import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
libc.inotify_add_watch(fd, b\"/tmp\", 0x100 | 0x80)  # IN_CREATE | IN_MOVED_TO
out = open(sys.argv[1], \"w\", buffering=1)
print(\"ready\", file=open(sys.argv[2], \"w\"))
while True:
    buf = os.read(fd, 65536)
    i = 0
    while i < len(buf):
        wd, mask, cookie, n = struct.unpack_from(\"iIII\", buf, i)
        name = buf[i + 16:i + 16 + n].rstrip(b\"\\0\").decode(errors=\"replace\")
        print(\"/tmp/\" + name, file=out)
        i += 16 + n
" "$VN_TMPCHECK_DIR/made" "$VN_TMPCHECK_DIR/ready" &
  watcher=$!
  for _ in $(seq 100); do
    [ -s "$VN_TMPCHECK_DIR/ready" ] || ! kill -0 $watcher 2>/dev/null && break
    sleep 0.1
  done
  [ -s "$VN_TMPCHECK_DIR/ready" ] || { kill $watcher 2>/dev/null; exit 4; }
  cd "$0" && TMPDIR="$VN_TMPCHECK_TMPDIR" ctest --output-on-failure "$@" >"$VN_TMPCHECK_DIR/ctest.log" 2>&1
  echo $? >"$VN_TMPCHECK_DIR/ctest.rc"
  sleep 0.2
  kill $watcher
' "$build" "$@" || {
  status=$?
  case $status in
    3) echo "tmp_use_check: could not give the tests a private /tmp (mount failed)" >&2 ;;
    4) echo "tmp_use_check: the watcher of /tmp did not start within 10 s (python3 and inotify are needed)" >&2 ;;
    *) echo "tmp_use_check: the run failed (status $status)" >&2 ;;
  esac
  [ -f "$scratch/ctest.log" ] && tail -n 20 "$scratch/ctest.log" >&2
  exit 2
}
# The X servers of window tests keep their sockets and locks in /tmp wherever TMPDIR is.
grep -v -E '^/tmp/(\.X11-unix|\.X[0-9]+-lock)' "$scratch/made" | sort -u >"$scratch/left" || true
# ctest's summary and the cases that failed, if any.
sed -n '/tests passed/,$p' "$scratch/ctest.log"
if [ -s "$scratch/left" ]; then
  echo "tmp_use_check: $(wc -l <"$scratch/left") paths made in /tmp, e.g.:"
  head -n 20 "$scratch/left"
  exit 1
fi
echo "tmp_use_check: nothing made in /tmp (ctest status $(cat "$scratch/ctest.rc"))"
