#!/usr/bin/env bash
# The painting program end to end on a private Xvfb: a stroke dragged with
# xdotool must appear in the canvas, also while the query view paints, the
# program must end with exit code 0 when its window is closed, first without
# data files (square stamp, empty library), then with them (where the
# bristle brush, also drawing its geometry, paints only along the stroke's
# own path). It runs from a scratch copy of a clone's layout, so "Save
# Results" writes into the clone's results folder.
#
# usage: painting_gui.sh QUILLMATE XSHOT WM_DELETE RESOURCE_DIR
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)

# Starts the program from a scratch copy of a clone's layout: the results
# folder as the repository ships it, and the built program
# (build/stage/bin/quillmate beside build/stage/share/quillmate) with the
# given data files.
start_program() {  # name [data files...]
    local name=$1
    shift
    local stage="$work/$name/build/stage"
    mkdir -p "$stage/bin" "$stage/share/quillmate"
    cp -r "$source_root/results" "$work/$name/" || fail "$name: the repository has no results folder"
    cp "$program" "$stage/bin/quillmate"
    [ $# -gt 0 ] && cp "$@" "$stage/share/quillmate/"
    out="$work/$name.out"
    (cd "$work" && exec "$stage/bin/quillmate") >"$out" 2>"$out.err" &
    apid=$!
    wait_for_canvas "$name"
}

close_program() {  # name
    "$wmdelete" "$win" || fail "$1: close request"
    wait_exit "$1" 0
}

# Backspace (released over the canvas) clears the canvas: polls until no
# dark pixel is left where strokes are dragged (rows 500 and 700). Painting
# leaves the cursor where it painted last: the pointer moves (so that the
# cursor follows it) and the key comes again until the canvas is clear.
clear_canvas() {  # name
    local left="" try
    for try in 1 2 3 4 5; do
        step xdotool mousemove --window "$win" $((600 + 10 * try)) 800
        step xdotool key --window "$win" BackSpace
        for _ in $(seq 10); do
            read -r _ left _ _ _ _ < <(count 195 497 302 705)
            [ "$left" = 0 ] && return 0
            sleep 0.1
        done
    done
    fail "$1: $left dark pixels after Backspace"
}

# Panel places (window pixels) of "Animate", and, with "Recording" off and
# no brush, of the library and synthesis frames' controls.
animate="1040 192"
load_query="1072 421"
draw_query="1157 421"
save_results="1076 566"
# With the brush collection loaded: the "CPU" check box, and the library
# and synthesis frames' controls.
cpu="1108 357"
load_query_full="1072 556"
syn_at_once_full="1074 647"
save_results_full="1076 701"

# A query set of `count` short strokes along window row 100, x 800 to 900.
make_queries() {  # file count
    awk -v n="$2" 'BEGIN {
        print "#\nGUI test queries\n#\nquillmate 5\n1\ngui\n" n
        for (s = 0; s < n; s++) {
            print "stroke " s "\n5"
            for (i = 0; i < 5; i++)
                printf "%d %.3f %.6f %.6f 0.5 0 0 0\n", i, 0.01 * i, (800 + 25 * i) / 1024, 100 / 1024
        }
    }' >"$1"
}

fake_file_panel

# --- without data files: square stamps of side 9 at pressure 1 ---
if start_program bare; then
    grep -q "initTuftix failed: the brush collection \"BristleBrushCollection_QR7.tfxset\" was not found in " "$out.err" || fail "bare: no report of the missing brush collection"
    for f in English1.cyn BristleBrushCollection_QR7.tfxset; do
        grep -q "^data file \"$f\" was not found in $work/bare/build/stage/share/quillmate (the working directory)" \
            "$out.err" || fail "bare: no report of the missing $f with the folder searched"
    done
    # Standard output is line-buffered: the engine's start-up lines are
    # there while the program runs, not only when it ends.
    grep -q "^To be synthesized Attributes : " "$out" || fail "bare: the engine's start-up lines are held back"
    drag_stroke
    expect_stroke bare 600
    # Nothing above or below the band, and the red capture line is gone.
    read -r _ above _ red _ _ < <(count 195 470 302 494)
    [ "$above" = 0 ] || fail "bare: $above dark pixels above the band"
    read -r _ below _ _ _ _ < <(count 195 508 302 530)
    [ "$below" = 0 ] || fail "bare: $below dark pixels below the band"
    read -r _ _ _ red _ _ < <(count 0 0 1023 1023)
    [ "$red" = 0 ] || fail "bare: $red red pixels left of the capture line"
    clear_canvas bare

    # "Animate" paints 10 pixels of path a frame: frames go on without input
    # until the whole stroke is painted.
    click_and_leave $animate
    drag_stroke
    expect_stroke animated 600
    click_and_leave $animate  # off
    clear_canvas animated

    # Recorded, played back, saved, forgotten, loaded and played back again.
    recording_on recorded
    drag_stroke
    expect_stroke recorded 600
    clear_canvas recorded
    click_and_leave $playback
    expect_stroke playback 600
    echo "$work/saved" >"$work/choice"
    click_and_leave $load_or_save
    for _ in $(seq 50); do [ -s "$work/saved.txt" ] && break; sleep 0.1; done
    [ "$(head -n1 "$work/saved.txt" 2>/dev/null)" = "0x00000005 t 0x00000001" ] ||
        fail "save: no recorded-stroke file with one stroke at $work/saved.txt"
    click_and_leave $recording  # off: the strokes are forgotten
    click_and_leave $recording
    # Playback paints every recorded stroke in one frame: once the new stroke
    # at row 700 is back, the forgotten one at row 500 would be too.
    drag_stroke 700
    expect_stroke second 600 700
    clear_canvas second
    click_and_leave $playback
    expect_stroke "forgotten: playback" 600 700
    read -r _ none _ _ _ _ < <(count 195 497 302 505)
    [ "$none" = 0 ] || fail "forgotten: playback painted $none dark pixels of the forgotten stroke"
    clear_canvas forgotten
    forget_recorded loaded
    echo "$work/saved.txt" >"$work/choice"
    click_and_leave $load_or_save
    wait_loaded loaded
    click_and_leave $playback
    expect_stroke loaded 600
    click_and_leave $recording  # off
    clear_canvas loaded

    # A stroke dragged while the query view paints a stroke per frame far
    # away (row 100, x 800 to 900) begins and ends where it was dragged:
    # nothing joins it to the view's last painted point, and its red capture
    # line goes once it is painted.
    make_queries "$work/gui-queries.cyn" 300
    echo "$work/gui-queries.cyn" >"$work/choice"
    click_and_leave $load_query
    wait_for_line "$out" "# strokes : 300   # samples : 1500"
    # The load runs off the frame loop: its buttons answer once it ends.
    wait_engine_idle "query view: load" $engine_work_shown_bare
    click_and_leave $draw_query
    drag_stroke
    expect_stroke "query view" 600
    read -r _ view _ _ _ _ < <(count 790 90 910 110)
    [ "${view:-0}" -gt 0 ] || fail "query view: nothing painted at row 100"
    read -r _ across _ _ _ _ < <(count 310 110 790 490)
    [ "$across" = 0 ] || fail "query view: $across dark pixels between the view's strokes and the dragged one"
    read -r _ _ _ red _ _ < <(count 0 0 1023 1023)
    [ "$red" = 0 ] || fail "query view: $red red pixels left of the capture line"

    # Without an example library nothing was synthesised: "Save Results"
    # writes nothing and says so on standard error.
    click_and_leave $save_results
    wait_for_line "$out.err" "No results to save to $(cd "$work" && pwd -P)/bare/results/gui-queries.cyn: no stroke of the query set gui-queries has been synthesised; nothing is written"
    [ -e "$work/bare/results/gui-queries.cyn" ] && fail "save results: results/gui-queries.cyn written without results"
    close_program bare
fi

# --- with the data files: synthesis and the bristle brush ---
if start_program full "$resources/English1.cyn" "$resources/BristleBrushCollection_QR7.tfxset"; then
    drag_stroke
    expect_stroke full 100
    for banner in "----------------Start Synthesis------------------" \
                  "----------------Finish Synthesis------------------"; do
        wait_for_line "$out" "$banner"
    done
    clear_canvas full

    # "Syn At Once " synthesises a query set, reporting it, and "Save
    # Results " writes it into the clone's results folder, naming the file.
    make_queries "$work/few.cyn" 3
    echo "$work/few.cyn" >"$work/choice"
    click_and_leave $load_query_full
    wait_for_line "$out" "# strokes : 3   # samples : 15"
    wait_engine_idle "full: load" $engine_work_shown
    click_and_leave $syn_at_once_full
    wait_for_line "$out" "Synthesizing the pose attributes takes .* seconds"
    # "Save Results " answers once a frame has ended the synthesis's job.
    wait_engine_idle "full: Syn At Once " $engine_work_shown
    click_and_leave $save_results_full
    wait_for_line "$out" "Saved 3 query strokes (0-2) to $(realpath "$work")/full/results/few.cyn"
    grep -qx "Query   : few" "$work/full/results/few.cyn" 2>/dev/null ||
        fail "save results: no results/few.cyn in the clone"
    # The query set synthesised is shown (row 100, x 800 to 900), then
    # cleared: a clear that comes while it is painted waits for its end.
    wait_dark 1 "$paint_s" 790 90 910 110 || fail "full: the query set synthesised was not shown"
    step xdotool key --window "$win" BackSpace

    # With "CPU" off the brush draws its bristles itself. A stroke paints
    # only along its own path: nothing where the previous stroke ended
    # (x 300, row 500), as the brush stood there before this stroke moved it.
    click_and_leave $cpu
    drag_stroke
    expect_stroke geometry 100
    clear_canvas geometry
    drag_stroke 700
    expect_stroke "geometry, second" 100 700
    read -r _ stray _ _ _ _ < <(count 0 0 1023 650)
    [ "$stray" = 0 ] || fail "geometry: $stray dark pixels away from the stroke at row 700"
    close_program full
fi

[ "$failures" = 0 ] && echo "painting GUI: all checks passed"
exit $((failures > 0))
