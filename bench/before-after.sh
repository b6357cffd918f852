#!/usr/bin/env bash
# The monitor's benches against an older revision and the current tree, back to back, so that
# "before" and "after" see the same machine and load.
#
#   bench/before-after.sh [--before REV] [--only poll|screen] [--joins N] [--idle SECONDS]
#                         [--poll-seconds SECONDS]
#
# What it does:
#  1. Exports REV (default: the revision just before app/TopologyWatch.cpp was added, which is
#     also the one before the poll's indexes by handle) with `git archive` into
#     $BUILD/before-after/<sha>/, and copies the current bench/app/ over its bench/app/: both
#     sides run the same measuring code, only the product differs.
#  2. Configures that tree like the current one (RelWithDebInfo, tests and benches on, ccache)
#     and builds only the two bench programs (they pull in the monitor, manager and client);
#     then builds the same targets in the current build folder. A second run with the same REV
#     builds incrementally.
#  3. Runs each bench on both trees, one right after the other, with `uptime` before each run,
#     and prints the results side by side:
#       poll:   bench_poll_scale   - an unchanged poll with 64/255 channels x 64/255 clients,
#                                    and the exponents of its growth (1.0 = linear)
#       screen: bench_topology_on_screen - a client joining/leaving -> the monitor's window on
#                                    a private Xvfb (X Damage + GetImage), and the idle
#                                    monitor's CPU with 64 clients (/proc)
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

while [ $# -gt 0 ]; do
    case "$1" in
        --before) before=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --joins) joins=$2; shift 2 ;;
        --idle) idle=$2; shift 2 ;;
        --poll-seconds) pollSeconds=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

if [ -z "$before" ]; then
    added=$(git log --diff-filter=A --format=%H -- app/TopologyWatch.cpp | tail -n 1)
    [ -n "$added" ] || { echo "app/TopologyWatch.cpp has no history here; give --before" >&2; exit 2; }
    before="$added^"
fi
sha=$(git rev-parse --verify "$before^{commit}")
short=$(git rev-parse --short "$sha")
old="$build/before-after/$short"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
targets=(bench_poll_scale bench_topology_on_screen)

# 1. The old source tree, with today's measuring code.
if [ ! -f "$old/.exported" ]; then
    rm -rf "$old"
    mkdir -p "$old"
    git archive "$sha" | tar -x -C "$old"
    touch "$old/.exported"
fi
# Copy only what changed, so that an incremental build stays incremental.
cp -r -p -u bench/app/. "$old/bench/app/"

# 2. Both builds.
if [ ! -f "$old/build/build.ninja" ]; then
    $wrap cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
fi
$wrap cmake --build "$old/build" --target "${targets[@]}"
$wrap cmake --build "$build" --target "${targets[@]}"

# 3. The runs, back to back in one slot.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_pair() { # name, arguments...
    local name=$1; shift
    local script="
        echo \"before ($short): load \$(cut -d' ' -f1-3 /proc/loadavg)\" > '$results/$name.before'
        '$old/build/bin/$name' $* >> '$results/$name.before' 2>'$results/$name.before.err' || echo failed >> '$results/$name.before'
        echo \"after (current tree): load \$(cut -d' ' -f1-3 /proc/loadavg)\" > '$results/$name.after'
        '$build/bin/$name' $* >> '$results/$name.after' 2>'$results/$name.after.err' || echo failed >> '$results/$name.after'"
    $wrap bash -c "$script"
    echo "== $name $*"
    cat "$results/$name.before" "$results/$name.after"
    grep -v -e '^QStandardPaths' "$results/$name.before.err" "$results/$name.after.err" || true
    echo
}

echo "machine: $(nproc) cores; before = $sha"
echo
if [ -z "$only" ] || [ "$only" = poll ]; then
    run_pair bench_poll_scale "$pollSeconds"
fi
if [ -z "$only" ] || [ "$only" = screen ]; then
    run_pair bench_topology_on_screen "$joins" "$idle"
fi
