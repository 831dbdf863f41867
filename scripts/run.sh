#!/usr/bin/env bash
# Builds and starts the editor. Without --real-midi it also starts a simulated
# Corvane II and attaches the editor to it, since no unit is plugged in.
# Whatever it started ends with it, however it is stopped (the editor's window
# closed, Ctrl+C, kill), and its temporary folder is removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"

usage() {
  cat <<EOF
usage: scripts/run.sh [--variant NAME] [--firmware TEXT] [--real-midi]
  --variant NAME   the simulated unit, in any letter case (default Stage):
                   $vn_variants_text
  --firmware TEXT  the firmware version the simulated unit reports (default V1.0.4)
  --real-midi      no simulated unit: the editor looks for a unit on the
                   system's MIDI ports (ALSA sequencer)
  --help           this text;  --version  the project's version

Builds kx264, libVNUSBTools.so and vn-virtual-unit into build/ first (after
scripts/setup.sh has checked the Debian packages). Environment:
  VN_BUILD_DIR=DIR   build folder (default build/)
  VN_SKIP_BUILD=1    start what DIR/bin already holds, without setup or build
Without a display (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM all unset) the
editor runs on its own Xvfb screen, whose number is printed.
Anything else on the command line, or a variant the simulated unit does not
know, is refused before anything is installed or built.
EOF
}

real=0
variant="Stage"
firmware="V1.0.4"
# Everything is checked before anything is installed or built: a wrong name
# must not cost a first build of several minutes.
while [ $# -gt 0 ]; do
  case "$1" in
    --real-midi) real=1 ;;
    --variant|--firmware)
      [ $# -ge 2 ] || vn_usage_error "$0" "$1 needs a value"
      if [ "$1" = --variant ]; then variant="$2"; else firmware="$2"; fi
      shift ;;
    --variant=*) variant="${1#*=}" ;;
    --firmware=*) firmware="${1#*=}" ;;
    -h|--help) usage; exit 0 ;;
    --version) echo "run.sh (kx264 project) $(vn_version)"; exit 0 ;;
    -*) vn_usage_error "$0" "unknown option '$1'" ;;
    *) vn_usage_error "$0" "unexpected argument '$1'" ;;
  esac
  shift
done
vn_variant_named "$variant" >/dev/null ||
  vn_usage_error "$0" "unknown variant \"$variant\"; accepted: $vn_variants_text"

build="${VN_BUILD_DIR:-$root/build}"
tmp=""
build_pid=""
editor_pid=""
xvfb_pid=""
unit_pid=""

# The living processes below a process: the build's cmake, ninja and
# compilers below build.sh. Read from /proc, which every Linux has.
descendants() {
  local f line rest state ppid pid child
  local -A kids=()
  for f in /proc/[0-9]*/stat; do
    { read -r line <"$f"; } 2>/dev/null || continue
    rest="${line##*) }"
    state="${rest%% *}"
    rest="${rest#* }"
    ppid="${rest%% *}"
    [ "$state" = Z ] && continue
    pid="${f#/proc/}"
    kids[$ppid]+=" ${pid%/stat}"
  done
  local queue=("$1")
  while [ ${#queue[@]} -gt 0 ]; do
    pid="${queue[0]}"
    queue=("${queue[@]:1}")
    for child in ${kids[$pid]:-}; do
      echo "$child"
      queue+=("$child")
    done
  done
}

running() {
  local line
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  line="${line##*) }"
  [ "${line%% *}" != Z ]
}

# Ends the build and everything below it. The build stays in the script's
# process group, so that the package check can still ask for a sudo password
# on the terminal; its processes are found through their parents instead, and
# every one found is signalled again until it is gone (one whose parent ended
# first is no longer below the build).
stop_tree() {
  local pid="$1" p left
  local -A seen=()
  [ -n "$pid" ] || return 0
  for _ in $(seq 50); do
    seen[$pid]=1
    for p in $(descendants "$pid"); do seen[$p]=1; done
    left=0
    for p in "${!seen[@]}"; do
      if running "$p"; then
        kill -TERM "$p" 2>/dev/null || true
        left=1
      fi
    done
    [ "$left" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${!seen[@]}"; do
    running "$p" && kill -KILL "$p" 2>/dev/null || true
  done
  wait "$pid" 2>/dev/null || true
}

stop() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  done
  # Give each a moment to end on its own, then end it.
  for _ in $(seq 50); do
    local alive=0
    for pid in "$@"; do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && alive=1
    done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "$@"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
}

cleanup() {
  # A second signal while cleaning up must not cut it short.
  trap - EXIT
  trap '' INT TERM HUP QUIT
  stop_tree "$build_pid"
  stop "$editor_pid"
  stop "$xvfb_pid" "$unit_pid"
  [ -z "$tmp" ] || rm -rf "$tmp"
  vn_remove_private_runtime
}
# Set before anything starts: a signal during the build ends the build too.
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 131' QUIT
vn_private_runtime

if [ "${VN_SKIP_BUILD:-0}" != "1" ]; then
  # In the background, so that a signal is taken at once (a command in the
  # foreground would first run to its end).
  "$root/scripts/build.sh" --target kx264 VNUSBTools vn-virtual-unit &
  build_pid=$!
  rc=0
  wait "$build_pid" || rc=$?
  build_pid=""
  [ "$rc" -eq 0 ] || exit "$rc"
fi
bin="$build/bin"
for f in kx264 libVNUSBTools.so vn-virtual-unit; do
  [ -e "$bin/$f" ] || { echo "run: $bin/$f is missing; build it first (scripts/build.sh)" >&2; exit 1; }
done

# One private folder per run (mode 0700) for the unit's socket and the Xvfb
# screen's authority file, so two runs never share or remove each other's.
tmp="$(mktemp -d "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/kx264-run.XXXXXX")"

if [ "$real" -eq 0 ]; then
  sock="$tmp/virtual-unit.sock"
  "$bin/vn-virtual-unit" --socket "$sock" --variant "$variant" --firmware "$firmware" &
  unit_pid=$!
  # Up once its socket exists; gone at once when it refused its arguments.
  for _ in $(seq 100); do
    [ -S "$sock" ] && break
    if ! kill -0 "$unit_pid" 2>/dev/null; then
      rc=0
      wait "$unit_pid" || rc=$?
      unit_pid=""
      echo "run: the simulated unit did not start (exit $rc; its message is above)." >&2
      exit 1
    fi
    sleep 0.1
  done
  [ -S "$sock" ] || { echo "run: the simulated unit did not open $sock within 10 s" >&2; exit 1; }
  export VNUSBTOOLS_LOOPBACK="$sock"
else
  unset VNUSBTOOLS_LOOPBACK
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  for tool in Xvfb xauth; do
    command -v "$tool" >/dev/null || { echo "run: no display, and no $tool to make one (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  # Xvfb picks a free screen number itself and writes it once it takes
  # connections; only holders of the cookie in $tmp/Xauthority may connect.
  auth="$tmp/Xauthority"
  cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  # A cookie for any screen number on this machine (family "wild").
  : >"$auth"
  echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" | xauth -q -f "$auth" nmerge -
  Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 1600x900x24 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q '^[0-9]' "$tmp/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  screen="$(head -n 1 "$tmp/display" 2>/dev/null || true)"
  if [ -z "$screen" ]; then
    echo "run: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2 || true
    exit 1
  fi
  export DISPLAY=":$screen" XAUTHORITY="$auth"
  echo "run: no display; starting the editor under Xvfb (screen :$screen)" >&2
fi

"$bin/kx264" &
editor_pid=$!
echo "run: editor started (pid $editor_pid)" >&2
rc=0
wait "$editor_pid" || rc=$?
editor_pid=""
exit "$rc"
