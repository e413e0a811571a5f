#!/usr/bin/env bash
# "Load Query " and "Load Library" in the painting program on a private Xvfb,
# with its data files: the file is read without holding the engine. While a
# FIFO that nobody writes to is read, the panel shows the load under way, a
# stroke drawn is synthesised and painted, and a close request or SIGTERM
# ends the program at once with exit code 0. "Load Query " chosen again
# drops that read and loads the file chosen; a FIFO written to later loads.
#
# usage: set_load_gui.sh QUILLMATE XSHOT WM_DELETE RESOURCE_DIR
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"

# The time limit of a close for the release build, times $scale: a few
# times the worst seen with two suites at once (0.45 s). A close that waits
# for the file being read, which a FIFO without a writer holds for ever,
# fails it.
exit_ms=$((3000 * scale))

# Panel places with the brush collection loaded.
load_library="1072 529"
load_query="1072 556"

fake_file_panel

# A query set of `n` strokes of 2 samples.
make_queries() {  # file n
    awk -v n="$2" 'BEGIN {
        print "#\nGUI test queries\n#\nquillmate 5\n0\n" n
        for (s = 0; s < n; s++)
            printf "stroke %d\n2\n0 0 0.1 %f 0.5 0 0 0\n1 0.01 0.3 %f 0.5 0 0 0\n", s, 0.1 + 0.02 * s, 0.1 + 0.02 * s
    }' >"$1"
}

# Chooses `file` with the button at (x, y) and expects the panel to show the
# load under way below the engine controls.
choose() {  # name x y file
    echo "$4" >"$work/choice"
    click_and_leave "$2" "$3"
    local text=
    for _ in $(seq $((50 * scale))); do
        read -r _ _ _ _ _ text < <(count $engine_work_shown)
        [ "${text:-0}" -gt 0 ] && return 0
        sleep 0.1
    done
    fail "$1: the panel does not show the load under way"
}

# No line of standard error about a load.
no_load_errors() {  # name
    grep -E "cannot|stopped by an error|Interrupted" "$out.err" && fail "$1: error lines above"
}

mkfifo "$work/silent.cyn"
make_queries "$work/five.cyn" 5

# --- "Load Query " of a FIFO nobody writes to: a stroke is painted; a close ---
if start_with_data_files query-close; then
    choose "Load Query , FIFO without writer" $load_query "$work/silent.cyn"
    drag_stroke 500
    expect_stroke "Load Query , FIFO without writer: stroke drawn meanwhile" 150 500
    "$wmdelete" "$win" || fail "Load Query , FIFO without writer: close request"
    wait_exit "Load Query , FIFO without writer: close" 0 "$exit_ms"
    no_load_errors "Load Query , FIFO without writer: close"
fi

# --- "Load Library" of a FIFO nobody writes to: a stroke is painted; SIGTERM ---
if start_with_data_files library-sigterm; then
    choose "Load Library, FIFO without writer" $load_library "$work/silent.cyn"
    drag_stroke 500
    expect_stroke "Load Library, FIFO without writer: stroke drawn meanwhile" 150 500
    kill -TERM "$apid"
    wait_exit "Load Library, FIFO without writer: SIGTERM" 0 "$exit_ms"
    no_load_errors "Load Library, FIFO without writer: SIGTERM"
fi

# --- "Load Query " chosen again while a FIFO waits loads the file chosen ---
if start_with_data_files query-again; then
    choose "Load Query  again" $load_query "$work/silent.cyn"
    echo "$work/five.cyn" >"$work/choice"
    click_and_leave $load_query
    wait_for_line "$out" "# strokes : 5   # samples : 10" || fail "Load Query  again: the file chosen was not loaded"
    wait_engine_idle "Load Query  again" $engine_work_shown
    # A FIFO written to later loads too.
    choose "Load Query , FIFO written to later" $load_query "$work/silent.cyn"
    make_queries "$work/three.cyn" 3
    timeout 10 sh -c 'cat "$1" >"$2"' sh "$work/three.cyn" "$work/silent.cyn" ||
        fail "Load Query , FIFO written to later: the write"
    wait_for_line "$out" "# strokes : 3   # samples : 6" || fail "Load Query , FIFO written to later: not loaded"
    no_load_errors "Load Query  again"
    "$wmdelete" "$win" || fail "Load Query  again: close request"
    wait_exit "Load Query  again: close" 0 "$exit_ms"
fi

[ "$failures" = 0 ] || { cat "$out.err" >&2; exit 1; }
echo "library and query set loads off the engine: all checks passed"
