#!/usr/bin/env bash
# Builds and starts the editor. Without --real-midi it also starts a simulated
# Corvane II Stage and attaches the editor to it, since no unit is plugged in.
#   scripts/run.sh [--real-midi] [--variant "Corvane II Stomp"] [--firmware V1.0.4]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
real=0
variant="Corvane II Stage"
firmware="V1.0.4"
while [ $# -gt 0 ]; do
  case "$1" in
    --real-midi) real=1 ;;
    --variant) variant="$2"; shift ;;
    --firmware) firmware="$2"; shift ;;
    *) echo "usage: $0 [--real-midi] [--variant NAME] [--firmware TEXT]" >&2; exit 2 ;;
  esac
  shift
done

"$root/scripts/build.sh" --target kx264 VNUSBTools vn-virtual-unit
bin="${VN_BUILD_DIR:-$root/build}/bin"

unit_pid=""
cleanup() { [ -n "$unit_pid" ] && kill "$unit_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ "$real" -eq 0 ]; then
  state="${XDG_RUNTIME_DIR:-/tmp}/kx264-$(id -u)"
  mkdir -p "$state" && chmod 700 "$state"
  sock="$state/virtual-unit.sock"
  rm -f "$sock"
  "$bin/vn-virtual-unit" --socket "$sock" --variant "$variant" --firmware "$firmware" &
  unit_pid=$!
  export VNUSBTOOLS_LOOPBACK="$sock"
else
  unset VNUSBTOOLS_LOOPBACK
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display; starting the editor under Xvfb (screen :99)" >&2
  exec_cmd=(xvfb-run -a -s "-screen 0 1600x900x24" "$bin/kx264")
else
  exec_cmd=("$bin/kx264")
fi
"${exec_cmd[@]}"
