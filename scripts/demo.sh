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

echo "=== Starting clients"
# Channel 1: a master sending, a slave answering, and a logger that also
# watches channel 3. Channel 3: a second master at another bit rate.
# One tool is registered but connected to no channel.
start body   "$BIN/vorn-client" --name "Body Control" --connect 1 --master --bitrate 19200 \
             --send-rate 20 --frame-id 0x10
start door   "$BIN/vorn-client" --name "Door Module" --connect 1 --slave --bitrate 0 \
             --send-rate 5 --frame-id 0x21 --status-frames on
start seat   "$BIN/vorn-client" --name "Seat Control" --connect 3 --master --bitrate 10400 \
             --send-rate 10 --frame-id 0x30
start logger "$BIN/vorn-client" --name "Bus Logger" --connect 1 --connect 3 --status-frames on
start idle   "$BIN/vorn-client" --name "Diagnostic Tool"
sleep 2

# ==== Show the state ========================================================
# Until the monitor exists, vorn-client prints what the LIN API reports, a few
# times so the counters can be seen moving. This block is the one to replace
# with starting build/bin/vorn-status-display.
for round in 1 2 3; do
    echo
    echo "=== State ($round/3)"
    "$BIN/vorn-client" --state
    [[ $round -lt 3 ]] && sleep 2
done
# ==== End of the state block ================================================
