#!/usr/bin/env bash
# Sets the project up, then runs a small LIN setup on a private socket: the
# manager with two simulated devices of two channels each and one "real" UART
# channel, a pseudo-terminal with vorn-lin-node on its far side that echoes and
# answers like a bus with a slave node, and a handful of clients moving frames.
# Everything started here is stopped when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/setup.sh

BIN=$ROOT/build/bin
source "$ROOT/scripts/background.sh"
work_folder vorn-demo
DEMO_DIR=$WORK_FOLDER
export VORN_MANAGER_SOCKET=$DEMO_DIR/manager.sock

start() { # start LOGNAME PROGRAM ARGS...
    local log=$DEMO_DIR/$1.log
    shift
    "$@" >"$log" 2>&1 &
    PIDS+=($!)
}

echo "=== Starting vorn-lin-node on $DEMO_DIR/ttyLIN (the far side of a UART channel)"
# Its commands come through a FIFO the script holds open, so it runs until the end.
mkfifo "$DEMO_DIR/node.in"
exec 3<>"$DEMO_DIR/node.in"
start node "$BIN/vorn-lin-node" --link "$DEMO_DIR/ttyLIN" --respond 0x22=11223344 <"$DEMO_DIR/node.in"
for _ in $(seq 100); do
    [[ -L $DEMO_DIR/ttyLIN ]] && break
    sleep 0.1
done

cat >"$DEMO_DIR/hardware.conf" <<CONF
[device]
type = 3
name = VORN-USB
id-number = 0x1001
device-number = 1
channels = 2

[device]
type = 1
name = HALM-USB Pro
id-number = 0x2002
device-number = 2
channels = 2

[device]
type = 3
name = Bench UART
id-number = 0x3003
device-number = 3
backend = serial
port = $DEMO_DIR/ttyLIN
CONF

echo "=== Starting vorn-manager on $VORN_MANAGER_SOCKET"
start manager "$BIN/vorn-manager" --config "$DEMO_DIR/hardware.conf"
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
# Channel 5, the UART: a master asks the node for frame 0x22 and publishes through a second
# client; a monitor client prints frames and bus errors.
start lifter "$BIN/vorn-client" --name "Window Lifter" --connect 5 --master --bitrate 19200 \
             --send-rate 10 --frame-id 0x22 --request
start mirror "$BIN/vorn-client" --name "Mirror Module" --connect 5 --slave --bitrate 0 \
             --send-rate 2 --frame-id 0x31
start uart   "$BIN/vorn-client" --name "UART Logger" --connect 5 --status-frames on --print-frames
sleep 2
echo "=== The UART's byte-level traffic: $DEMO_DIR/node.log (frames the node checked) and"
echo "    $DEMO_DIR/uart.log (what a client receives, bus errors included). Faults:"
echo "    echo 'fault checksum' >$DEMO_DIR/node.in   (or silent, late, echo, short, none;"
echo "    'hangup' and 'replug' unplug and replug the adapter)"
head -n 5 "$DEMO_DIR/node.log" || true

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
