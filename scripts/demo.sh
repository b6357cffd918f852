#!/usr/bin/env bash
# Sets the project up, then runs a small simulated LIN setup: the manager with
# its default hardware (two devices with two channels each) and a handful of
# clients moving frames, on a private socket. Everything started here is
# stopped when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/setup.sh

BIN=$ROOT/build/bin
DEMO_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vorn-demo-XXXXXX")
export VORN_MANAGER_SOCKET=$DEMO_DIR/manager.sock
PIDS=()

cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$DEMO_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start() { # start LOGNAME PROGRAM ARGS...
    local log=$DEMO_DIR/$1.log
    shift
    "$@" >"$log" 2>&1 &
    PIDS+=($!)
}

echo "=== Starting vorn-manager on $VORN_MANAGER_SOCKET"
start manager "$BIN/vorn-manager"
for _ in $(seq 100); do
    "$BIN/vorn-client" --state >/dev/null 2>&1 && break
    sleep 0.1
done
"$BIN/vorn-client" --state >/dev/null || { cat "$DEMO_DIR/manager.log"; exit 1; }

# With a display, two clients open windows of their own for the monitor's Bring to Front and
# Kill to act on.
WINDOW=()
if [[ -n "${DISPLAY:-}" ]]; then
    WINDOW=(--window)
fi

echo "=== Starting clients"
# Channel 1: a master sending, a slave answering, and a logger that also
# watches channel 3. Channel 3: a second master at another bit rate.
# One tool is registered but connected to no channel.
start body   "$BIN/vorn-client" --name "Body Control" --connect 1 --master --bitrate 19200 \
             --send-rate 20 --frame-id 0x10 "${WINDOW[@]}"
start door   "$BIN/vorn-client" --name "Door Module" --connect 1 --slave --bitrate 0 \
             --send-rate 5 --frame-id 0x21 --status-frames on
start seat   "$BIN/vorn-client" --name "Seat Control" --connect 3 --master --bitrate 10400 \
             --send-rate 10 --frame-id 0x30 "${WINDOW[@]}"
start logger "$BIN/vorn-client" --name "Bus Logger" --connect 1 --connect 3 --status-frames on
start idle   "$BIN/vorn-client" --name "Diagnostic Tool"
sleep 2

# ==== Show the state ========================================================
# The monitor watches the manager through the LIN API. Its driver check reads the
# machine registry; the demo gives it one of its own and registers the driver there, as
# installing the package does in /etc/kestwerk/registry.reg.
export KEST_MACHINE_REGISTRY=$DEMO_DIR/machine.reg
"$BIN/vorn-register-driver"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    echo
    echo "=== Starting vorn-status-display (close its window to end the demo)"
    "$BIN/vorn-status-display" "$@"
else
    SHOT=$ROOT/build/vorn-status-display-demo.png
    echo
    echo "=== No display available (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "The monitor needs a desktop session to show its window. Without one it can still"
    echo "draw the diagram offscreen and save it as a picture:"
    echo "    build/bin/vorn-status-display -platform offscreen --screenshot FILE.png"
    "$BIN/vorn-status-display" -platform offscreen --screenshot "$SHOT"
    echo "Saved the current diagram to $SHOT"
fi
# ==== End of the state block ================================================
