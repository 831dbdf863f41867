#!/usr/bin/env bash
# Runs tests of an existing build with TMPDIR set to a fresh folder and with
# a private, empty /tmp of their own, then lists every name they made in /tmp,
# removed again or not (the X servers' sockets and locks aside): the tests
# take their scratch files, folders and sockets from TMPDIR, so the list must
# stay empty. Needs root and unshare (util-linux) for the private /tmp (a mount
# namespace, seen by nothing else), so other sessions' files in the real /tmp
# never count. Exit status 1 when a name was made there.
#   tools/tmp_use_check.sh [ctest arguments]     e.g. tools/tmp_use_check.sh -R 'Link|VirtualUnit' -j3
# VN_BUILD_DIR=DIR checks DIR (default build/); nothing is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
build="$(cd "${VN_BUILD_DIR:-$root/build}" && pwd)"
[ "$(id -u)" = 0 ] && command -v unshare >/dev/null ||
  { echo "tmp_use_check: needs root and unshare for a private /tmp" >&2; exit 2; }
scratch="$(mktemp -d "$build/tmpcheck.XXXXXX")"
# TMPDIR stays short: the scripts' tests nest a socket a few folders deep in it,
# and a socket's path holds at most 107 bytes.
tmpdir="$(mktemp -d /var/tmp/vnt.XXXXXX 2>/dev/null || mktemp -d "$build/vnt.XXXXXX")"
trap 'rm -rf "$scratch" "$tmpdir"' EXIT
export VN_TMPCHECK_DIR="$scratch" VN_TMPCHECK_TMPDIR="$tmpdir"
unshare --mount --propagation private -- bash -c '
  set -u
  mount -t tmpfs -o mode=1777 tmpcheck /tmp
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
  while [ ! -s "$VN_TMPCHECK_DIR/ready" ]; do sleep 0.1; done
  cd "$0" && TMPDIR="$VN_TMPCHECK_TMPDIR" ctest --output-on-failure "$@" >"$VN_TMPCHECK_DIR/ctest.log" 2>&1
  echo $? >"$VN_TMPCHECK_DIR/ctest.rc"
  sleep 0.2
  kill $watcher
' "$build" "$@"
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
