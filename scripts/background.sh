# Sourced by the scripts that start programs in the background. `work_folder PREFIX` makes the
# script's temporary folder ($WORK_FOLDER), and from then on every pid added to PIDS is stopped and
# waited for when the script ends, however it ends (Ctrl-C and TERM too), before the folder goes.
PIDS=()

work_folder() {
    WORK_FOLDER=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
    trap stop_background EXIT
    trap 'exit 130' INT TERM
}

stop_background() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK_FOLDER"
}
