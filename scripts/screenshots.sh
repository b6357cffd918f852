#!/usr/bin/env bash
# Makes every picture in docs/screenshots again, from captures of a private X server.
#
#   bash scripts/screenshots.sh [--build DIR] [--out DIR]
#
# Builds nothing: the programs come from DIR/bin of an existing build (default build/). A
# private Xvfb (-displayfd, -noreset, no window manager) shows the monitor on a private
# vorn-manager with a fixed set of clients, in each style, language and density the docs show,
# and the controls gallery. The script acts with keys only and keeps the pointer in a corner,
# starts the manager and its clients one by one (so handles and box order never vary), runs the
# programs with an environment of its own (no desktop theme, no user fonts or settings) and
# takes a picture only once the screen stayed the same over several of the monitor's polls.
# Every picture is the X server's pixels, cropped to the windows on the screen, stored without
# time stamps: two runs on one machine write the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

BUILD=$ROOT/build
OUT=$ROOT/docs/screenshots
while (($#)); do
    case $1 in
    --build) BUILD=$(realpath "$2"); shift 2 ;;
    --out) OUT=$(realpath -m "$2"); shift 2 ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "screenshots.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done

die() { echo "screenshots.sh: $*" >&2; exit 1; }

BIN=$BUILD/bin
for program in vorn-manager vorn-client vorn-status-display vorn-register-driver vorn-controls-gallery; do
    [[ -x $BIN/$program ]] || die "$BIN/$program is missing: build the project first (or name the build with --build)"
done
for tool in Xvfb xdotool xprop xwininfo import convert perl; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/packages.txt lists its package)"
done
mkdir -p "$OUT"

source "$ROOT/scripts/background.sh"
work_folder vorn-screenshots
WORK=$WORK_FOLDER

# ---- The X server ----------------------------------------------------------------------------
SCREEN_W=1600
SCREEN_H=1200
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${SCREEN_W}x${SCREEN_H}x24" \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
    grep -q . "$WORK/display" 2>/dev/null && break
    sleep 0.1
done
grep -q . "$WORK/display" || { cat "$WORK/xvfb.log" >&2; die "Xvfb did not start"; }
export DISPLAY=:$(head -n 1 "$WORK/display")

# Keeps the pointer away from every window: no hover, no tooltip.
xdotool mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))

# The programs see only this environment: no desktop's platform theme, style, scaling or
# fonts, no user settings.
mkdir -m 700 "$WORK/home" "$WORK/config" "$WORK/cache" "$WORK/runtime"
RUN=(env -i PATH=/usr/bin:/bin HOME="$WORK/home" LANG=C.UTF-8 DISPLAY="$DISPLAY"
    QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
    XDG_RUNTIME_DIR="$WORK/runtime" VORN_MANAGER_SOCKET="$WORK/manager.sock"
    KEST_USER_REGISTRY="$WORK/user.reg" KEST_MACHINE_REGISTRY="$WORK/machine.reg")
"${RUN[@]}" "$BIN/vorn-register-driver" >/dev/null

# The density (and the font rendering) programs read at start, as `xrdb -merge` would set it.
set_dpi() { # DPI
    DPI=$1
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \
        "$(printf 'Xft.dpi:\t%s\nXft.antialias:\t1\nXft.hinting:\t1\nXft.hintstyle:\thintslight\nXft.rgba:\tnone\n' "$DPI")"
}
scaled() { # PIXELS_AT_96_DPI
    echo $(($1 * DPI / 96))
}

# ---- The manager and its clients ---------------------------------------------------------------
MANAGER=
declare -A CLIENT_PID=()
STARTED=0

start_manager() {
    stop_manager
    "${RUN[@]}" "$BIN/vorn-manager" >"$WORK/manager.log" 2>&1 &
    MANAGER=$!
    PIDS+=("$MANAGER")
    for _ in $(seq 100); do
        "${RUN[@]}" "$BIN/vorn-client" --state >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    cat "$WORK/manager.log" >&2
    die "vorn-manager did not start"
}

stop_manager() {
    local name
    for name in "${!CLIENT_PID[@]}"; do
        stop_client "$name"
    done
    if [[ -n $MANAGER ]]; then
        kill "$MANAGER" 2>/dev/null || true
        wait "$MANAGER" 2>/dev/null || true
    fi
    MANAGER=
    STARTED=0
}

# Starts a client and waits until the manager lists it with all its connections, so the next
# one gets the next handle and every channel lists its clients in the same order each time.
client() { # NAME CONNECTIONS(comma-separated or -) VORN-CLIENT-OPTIONS...
    local name=$1 hardware=$2 connect=() list=() h
    shift 2
    if [[ $hardware != - ]]; then
        IFS=, read -ra list <<<"$hardware"
        for h in "${list[@]}"; do
            connect+=(--connect "$h")
        done
    fi
    "${RUN[@]}" "$BIN/vorn-client" --name "$name" "${connect[@]}" "$@" >>"$WORK/clients.log" 2>&1 &
    CLIENT_PID[$name]=$!
    PIDS+=($!)
    STARTED=$((STARTED + 1))
    local connections=${hardware//,/, }
    [[ $hardware == - ]] && connections=
    local want="\"handle\": $STARTED, .*\"connections\": \\[$connections\\]"
    for _ in $(seq 100); do
        "${RUN[@]}" "$BIN/vorn-client" --state --json 2>/dev/null | grep -q "$want" && return 0
        sleep 0.1
    done
    cat "$WORK/clients.log" >&2
    die "client \"$name\" did not register"
}

stop_client() { # NAME
    local pid=${CLIENT_PID[$1]}
    unset "CLIENT_PID[$1]"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Three channels in use and one client connected to none: masters and slaves that keep sending,
# so every bus stays active from one poll to the next.
demo_clients() {
    start_manager
    client "Diagnostic Tool" -
    client "Door Module" 1 --slave --bitrate 0 --send-rate 5 --frame-id 0x21
    client "Body Control" 1 --master --bitrate 19200 --send-rate 20 --frame-id 0x10
    client "Bus Logger" 1,3 --status-frames on
    client "Window Lift" 2 --master --bitrate 19200 --send-rate 10 --frame-id 0x22
    client "Seat Control" 3 --master --bitrate 10400 --send-rate 10 --frame-id 0x30
}

# ---- The monitor -------------------------------------------------------------------------------
MONITOR=
MONITOR_WINDOW=

double_bytes() { # VALUE: the 8 bytes of a little-endian double, as the registry's hex list
    perl -e 'print join(",", map { sprintf "%02x", $_ } unpack("C8", pack("d<", $ARGV[0])))' "$1"
}

fraction() { # A B: A / B
    perl -e 'print $ARGV[0] / $ARGV[1]' "$1" "$2"
}

# The stored settings the monitor starts with: language, style and, given a size in pixels at
# the current density, a centred window of that size (else the default size, centred).
write_settings() { # en|de Light|Modern|Dark [WIDTH HEIGHT]
    local language=9
    [[ $1 == de ]] && language=7
    {
        printf 'Windows Registry Editor Version 5.00\n\n'
        printf '[HKEY_CURRENT_USER\\Software\\Kestwerk\\VORN Status Display\\3.0]\n'
        printf '"Language"=dword:%08x\n"UIStyle"="%s"\n' "$language" "$2"
        if (($# == 4)); then
            printf '"WindowLeft"=hex:%s\n' "$(double_bytes "$(fraction $(((SCREEN_W - $3) / 2)) $SCREEN_W)")"
            printf '"WindowTop"=hex:%s\n' "$(double_bytes "$(fraction $(((SCREEN_H - $4) / 2)) $SCREEN_H)")"
            printf '"WindowWidth"=hex:%s\n' "$(double_bytes "$(fraction "$3" $SCREEN_W)")"
            printf '"WindowHeight"=hex:%s\n' "$(double_bytes "$(fraction "$4" $SCREEN_H)")"
        fi
        printf '"WindowState"=dword:00000000\n'
    } >"$WORK/user.reg"
}

# Prints "X Y WIDTH HEIGHT" of every window shown on the screen (top-level windows: the
# monitor, its dialogs and open menus).
shown_windows() {
    local id
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do
        xwininfo -id "$id" | awk '
            /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
            /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } /Map State:/ { m = $NF }
            END { if (m == "IsViewable") print x, y, w, h }'
    done
}

wait_for_windows() { # COUNT: until that many windows are shown
    for _ in $(seq 150); do
        (($(shown_windows | wc -l) == $1)) && return 0
        sleep 0.1
    done
    die "expected $1 windows on the screen, not $(shown_windows | wc -l)"
}

start_monitor() { # en|de Light|Modern|Dark [WIDTH HEIGHT]
    write_settings "$@"
    "${RUN[@]}" "$BIN/vorn-status-display" >>"$WORK/monitor.log" 2>&1 &
    MONITOR=$!
    PIDS+=("$MONITOR")
    wait_for_windows 1
    MONITOR_WINDOW=$(xdotool search --sync --onlyvisible --pid "$MONITOR" | head -n 1)
    focus_monitor
}

# Gives the monitor's window the keys xdotool types, wherever the pointer is: without a window
# manager nobody gives it back when a dialog closes.
focus_monitor() {
    xdotool windowfocus --sync "$MONITOR_WINDOW"
}

stop_monitor() {
    kill "$MONITOR" 2>/dev/null || true
    wait "$MONITOR" 2>/dev/null || true
    MONITOR=
}

key() { # KEYS...: typed, then a moment for the window to follow
    xdotool key --delay 150 "$@"
    sleep 0.3
}

# ---- Pictures ----------------------------------------------------------------------------------
snap() { import -window root "ppm:$1"; }

# Waits until three captures 0.6 s apart are the same, that is until the screen stayed unchanged
# over more than one of the monitor's one-second polls; leaves the capture in $WORK/screen.ppm.
settle() {
    local same=0
    snap "$WORK/before.ppm"
    for _ in $(seq 100); do
        sleep 0.6
        snap "$WORK/screen.ppm"
        if cmp -s "$WORK/before.ppm" "$WORK/screen.ppm"; then
            same=$((same + 1))
            ((same >= 2)) && return 0
        else
            same=0
            mv "$WORK/screen.ppm" "$WORK/before.ppm"
        fi
    done
    die "the screen kept changing"
}

# Writes OUT/NAME.png: the settled screen cropped to the windows on it, or to their top HEIGHT
# pixels at 96 dpi (scaled with the density).
shot() { # NAME [HEIGHT]
    settle
    local box
    box=$(shown_windows | awk '
        NR == 1 || $1 < l { l = $1 } NR == 1 || $2 < t { t = $2 }
        NR == 1 || $1 + $3 > r { r = $1 + $3 } NR == 1 || $2 + $4 > b { b = $2 + $4 }
        END { if (l < 0) l = 0; if (t < 0) t = 0; print r - l, b - t, l, t }')
    read -r width height left top <<<"$box"
    [[ -n ${2:-} ]] && height=$(scaled "$2")
    convert "$WORK/screen.ppm" -crop "${width}x${height}+${left}+${top}" +repage -strip \
        -define png:exclude-chunks=date,time "$OUT/$1.png"
    echo "  $1.png (${width}x${height})"
}

# ---- The pictures the docs show ----------------------------------------------------------------
# One start of the monitor at the current density and what is taken of it: the window (style),
# its top with the tab strip (strip), the About dialog (about), the menus (menus).
monitor_run() { # en|de Light|Modern|Dark PICTURES...
    local language=$1 style=$2 picture
    shift 2
    start_monitor "$language" "$style"
    for picture in "$@"; do
        case $picture in
        style) shot "style-${style,,}-$language-${DPI}dpi" ;;
        strip) shot "monitor-strip-${style,,}-${DPI}dpi" 110 ;;
        about)
            key F1
            wait_for_windows 2
            shot "about-$language-${DPI}dpi"
            key Escape
            wait_for_windows 1
            focus_monitor
            ;;
        menus) menus ;;
        esac
    done
    stop_monitor
}

# The three menus, opened with keys: the channel's, a client's (both at the selected box) and
# the main menu with its Style submenu (the third command from the bottom).
menus() {
    key Tab Tab Menu
    wait_for_windows 2
    shot menu-hardware
    key Escape Tab Menu
    wait_for_windows 2
    shot menu-client
    key Escape Escape Menu Up Up Up Right
    wait_for_windows 3
    shot menu-main
    key Escape Escape
}

# The monitor in a larger window: as it starts, after six clients joined and after three of
# them left again.
rebuild() { # DPI
    set_dpi "$1"
    demo_clients
    start_monitor en Modern "$(scaled 1000)" "$(scaled 720)"
    ((DPI == 96)) && shot monitor-status-view
    client "Flash Tool" -
    client "Light Module" 1 --status-frames on
    client "Mirror Adjust" 2 --slave --bitrate 0 --send-rate 5 --frame-id 0x31
    client "Seat Memory" 3 --slave --bitrate 0 --send-rate 2 --frame-id 0x32
    client "Trace Recorder" 1,2,3 --status-frames on
    client "Climate Panel" -
    shot "rebuild-after-${DPI}dpi-joined"
    stop_client "Flash Tool"
    stop_client "Light Module"
    stop_client "Trace Recorder"
    shot "rebuild-after-${DPI}dpi-left"
    stop_monitor
}

# Names that hold a right-to-left override, a zero-width space and an escape character.
escaped_names() {
    set_dpi 96
    start_manager
    client $'abc\xE2\x80\xAEfdp.exe' 1
    client $'zero\xE2\x80\x8Bwidth\x1B[31mred' 1
    start_monitor en Modern
    shot monitor-escaped-names
    stop_monitor
}

gallery() { # DPI
    set_dpi "$1"
    "${RUN[@]}" "$BIN/vorn-controls-gallery" >>"$WORK/gallery.log" 2>&1 &
    local pid=$!
    PIDS+=("$pid")
    wait_for_windows 1
    shot "controls-gallery-${DPI}dpi"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

echo "Writing pictures to $OUT (X server $DISPLAY)"
demo_clients
set_dpi 96
monitor_run en Light style strip
monitor_run en Modern style strip about menus
monitor_run en Dark style strip
monitor_run de Light style
monitor_run de Modern style about
monitor_run de Dark style
set_dpi 144
monitor_run en Light style strip
monitor_run en Modern strip about
monitor_run en Dark strip
monitor_run de Modern about
monitor_run de Dark style
set_dpi 192
monitor_run en Light style
rebuild 96
rebuild 144
escaped_names
stop_manager
gallery 96
gallery 144
