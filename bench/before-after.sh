#!/usr/bin/env bash
# The benches against an older revision and the current tree, back to back, so that "before"
# and "after" see the same machine and load.
#
#   bench/before-after.sh [--before REV] [--only poll|screen|frames] [--joins N]
#                         [--idle SECONDS] [--poll-seconds SECONDS] [--frame-seconds SECONDS]
#
# What it does:
#  1. Exports the older revision with `git archive` into $BUILD/before-after/<sha>/. Default
#     for the monitor's benches: the revision just before app/TopologyWatch.cpp was added
#     (also the one before the poll's indexes by handle); the current bench/app/ is copied
#     over the old one, so both sides run the same measuring code and only the product
#     differs. Default for the frame path: the revision just before the receive rings
#     (linapi/ReceiveRing.cpp), whose clients read by requests. --before sets both.
#  2. Configures that tree like the current one (RelWithDebInfo, tests and benches on, ccache)
#     and builds only what the benches need there; then the same in the current build
#     folder. A second run with the same revision builds incrementally.
#  3. Runs each bench on both, one right after the other, with the load before each run,
#     and prints the results side by side:
#       poll:   bench_poll_scale   - an unchanged poll with 64/255 channels x 64/255 clients,
#                                    and the exponents of its growth (1.0 = linear)
#       screen: bench_topology_on_screen - a client joining/leaving -> the monitor's window on
#                                    a private Xvfb (X Damage + GetImage), and the idle
#                                    monitor's CPU with 64 clients (/proc)
#       frames: vorn_frame_path_bench - the manager's CPU carrying a bus at full rate to 63
#                                    reading clients, and a writer at 1000 frames/s; the old
#                                    build's manager and vorn-client take turns with today's
#                                    inside one run of the current bench (two rounds)
#
# Environment:
#   BUILD                the current build folder (default: build)
#   VORN_BUILD_WRAPPER   a command put before every build and bench run, e.g. a machine-wide
#                        build slot (/work/bin/buildslot on the development machine)
# Needs: git, cmake, ninja, ccache (optional), Xvfb and libxcb-damage0-dev for "screen".
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"
build=${BUILD:-build}
wrap=${VORN_BUILD_WRAPPER:-}
before=""
only=""
joins=30
idle=60
pollSeconds=3
frameSeconds=8

while [ $# -gt 0 ]; do
    case "$1" in
        --before) before=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --joins) joins=$2; shift 2 ;;
        --idle) idle=$2; shift 2 ;;
        --poll-seconds) pollSeconds=$2; shift 2 ;;
        --frame-seconds) frameSeconds=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

wants() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# The revision just before FILE was added; --before wins.
revision_before() { # file
    if [ -n "$before" ]; then
        git rev-parse --verify "$before^{commit}"
        return
    fi
    local added
    added=$(git log --diff-filter=A --format=%H -- "$1" | tail -n 1)
    [ -n "$added" ] || { echo "$1 has no history here; give --before" >&2; exit 2; }
    git rev-parse --verify "$added^^{commit}"
}

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Exports and builds an old tree; its folder is $BUILD/before-after/<short sha>.
old_tree() { # sha, with-bench-app|plain, targets...
    local sha=$1 benchApp=$2; shift 2
    local old="$build/before-after/$(git rev-parse --short "$sha")"
    # 1. The old source tree (with today's measuring code for the monitor).
    if [ ! -f "$old/.exported" ]; then
        rm -rf "$old"
        mkdir -p "$old"
        git archive "$sha" | tar -x -C "$old"
        touch "$old/.exported"
    fi
    # Copy only what changed, so that an incremental build stays incremental.
    if [ "$benchApp" = with-bench-app ]; then
        cp -r -p -u bench/app/. "$old/bench/app/"
    fi
    # 2. Its build.
    if [ ! -f "$old/build/build.ninja" ]; then
        $wrap cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
    fi
    $wrap cmake --build "$old/build" --target "$@" >&2
    echo "$old"
}

monitorTargets=(bench_poll_scale bench_topology_on_screen)
if wants poll || wants screen; then
    monitorSha=$(revision_before app/TopologyWatch.cpp)
    monitorOld=$(old_tree "$monitorSha" with-bench-app "${monitorTargets[@]}")
    $wrap cmake --build "$build" --target "${monitorTargets[@]}"
fi
if wants frames; then
    framesSha=$(revision_before linapi/ReceiveRing.cpp)
    framesOld=$(old_tree "$framesSha" plain vorn-manager vorn-client)
    $wrap cmake --build "$build" --target vorn_frame_path_bench vorn-manager vorn-client
fi

# 3. The runs, back to back in one slot.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_pair() { # name, arguments...
    local name=$1; shift
    local script="
        echo \"before ($monitorSha): load \$(cut -d' ' -f1-3 /proc/loadavg)\" > '$results/$name.before'
        '$monitorOld/build/bin/$name' $* >> '$results/$name.before' 2>'$results/$name.before.err' || echo failed >> '$results/$name.before'
        echo \"after (current tree): load \$(cut -d' ' -f1-3 /proc/loadavg)\" > '$results/$name.after'
        '$build/bin/$name' $* >> '$results/$name.after' 2>'$results/$name.after.err' || echo failed >> '$results/$name.after'"
    $wrap bash -c "$script"
    echo "== $name $*"
    cat "$results/$name.before" "$results/$name.after"
    grep -v -e '^QStandardPaths' "$results/$name.before.err" "$results/$name.after.err" || true
    echo
}

echo "machine: $(nproc) cores"
echo
if wants poll; then
    run_pair bench_poll_scale "$pollSeconds"
fi
if wants screen; then
    run_pair bench_topology_on_screen "$joins" "$idle"
fi
if wants frames; then
    echo "== vorn_frame_path_bench $frameSeconds: earlier = $framesSha"
    $wrap "$build/bin/vorn_frame_path_bench" "$frameSeconds" "$framesOld/build/bin" 2 || echo failed
fi
