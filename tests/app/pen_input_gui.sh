#!/usr/bin/env bash
# Pen input while earlier output still paints, in the painting program on a
# private Xvfb with its data files: strokes drawn while "Draw Query " paints
# long query strokes over many frames are painted, and so is a stroke
# pressed 0.3 s after a stroke of the largest bristle brush was released,
# while that stroke still paints; "Clear Canvas" clicked meanwhile clears
# what was drawn before it, all of it; and the window answers a close
# request at once.
#
# usage: pen_input_gui.sh QUILLMATE XSHOT WM_DELETE RESOURCE_DIR
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"

# The time limit of a close for the release build, times $scale: a few
# times the worst seen with two suites at once (0.76 s). A close that
# waits for the rest of the strokes of the largest brush to be painted
# (4.6 s from the request on a quiet machine) fails it. The close while
# the query view paints has the same limit.
exit_ms=$((2500 * scale))

# Polls until the band of a stroke dragged by drag_stroke at `row` holds
# at least 300 dark pixels, for up to $paint_s seconds.
expect_painted() {  # name row
    local got="" start
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt $((paint_s * 1000)) ]; do
        read -r _ got _ _ _ _ < <(count 195 $(($2 - 3)) 302 $(($2 + 5)))
        [ "${got:-0}" -ge 300 ] && return 0
        sleep 0.2
    done
    fail "$1: the stroke drawn at row $2 was not painted within $paint_s s ('$got' dark pixels)"
}

# A query set of `n` strokes of 40 samples zig-zagging between x 100 and
# 920, each about 32,000 pixels long (a frame or more of painting for every
# 1000 of them): all between rows 60 and 138 but the last, between rows 160
# and 238.
make_queries() {  # file n
    awk -v n="$2" 'BEGIN {
        print "#\nGUI test queries\n#\nquillmate 5\n1\ngui\n" n
        for (s = 0; s < n; s++) {
            print "stroke " s "\n40"
            for (i = 0; i < 40; i++)
                printf "%d %.3f %.6f %.6f 0.5 0 0 0\n", i, 0.01 * i, (i % 2 ? 920 : 100) / 1024,
                       (60 + (s == n - 1 ? 100 : 0) + 2 * i) / 1024
        }
    }' >"$1"
}

fake_file_panel

# Panel places with the brush collection loaded.
load_query="1072 556"
draw_query="1157 556"

# --- strokes drawn while the query view paints long strokes ---
make_queries "$work/long.cyn" 25
if start_with_data_files view; then
    echo "$work/long.cyn" >"$work/choice"
    click_and_leave $load_query
    wait_for_line "$out" "# strokes : 25   # samples : 1000"
    # The load runs off the frame loop: its buttons answer once it ends.
    wait_engine_idle "query view: load" $engine_work_shown
    click_and_leave $draw_query
    sleep 0.5
    drag_stroke 600
    drag_stroke 700
    expect_painted "query view, first" 600
    expect_painted "query view, second" 700
    # The view still paints: its last stroke has not begun.
    read -r _ last _ _ _ _ < <(count 100 160 920 238)
    [ "${last:-1}" = 0 ] || fail "query view: it had ended before the strokes were painted; the test proves nothing"
    "$wmdelete" "$win" || fail "query view: close request"
    wait_exit "query view: close" 0 "$exit_ms"
fi

# --- a press 0.3 s after a stroke of the largest bristle brush ---

# Drags a stroke from (100, row) to (700, row) in 5-pixel steps 10 ms apart.
long_stroke() {  # row
    local moves=() x
    for x in $(seq 105 5 700); do moves+=(mousemove --window "$win" "$x" "$1" sleep 0.01); done
    step xdotool mousemove --window "$win" 100 "$1"
    xdotool mousedown 1 "${moves[@]}" mouseup 1 || fail "long stroke at row $1"
}

# The dark pixels of the long strokes' band: rows 0 to 400, away from the
# strokes dragged at row 700; with `x0`, only from that column on.
band() {  # [x0]
    local d
    read -r _ d _ _ _ _ < <(count "${1:-0}" 0 1023 400)
    echo "${d:-0}"
}

# Fails unless the long stroke gains dark pixels after this call, within
# $paint_s seconds: it was still being painted, or still to be painted. A
# frame of a slow build can take long, or the stroke's synthesis hold its
# painting back: the band is watched until it grows.
expect_painting() {  # name
    local before start
    before=$(band)
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt $((paint_s * 1000)) ]; do
        [ "$(band)" -gt "$before" ] && return 0
        sleep 0.1
    done
    fail "$1: nothing was being painted; the test proves nothing"
}

# Waits up to $paint_s seconds for the canvas to be cleared: no more dark
# pixels than the cursor's few.
wait_cleared() {  # name
    local start
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt $((paint_s * 1000)) ]; do
        [ "$(dark)" -lt 1000 ] && return 0
        sleep 0.1
    done
    fail "$1: the canvas was not cleared within $paint_s s ($(dark) dark pixels)"
    return 1
}

if start_with_data_files brush; then
    largest_brush
    long_stroke 150
    sleep 0.3
    drag_stroke 700
    expect_painting "brush: stroke pressed while the last one paints"
    expect_painted "brush: stroke pressed while the last one paints" 700

    # "Clear Canvas" clicked while a long stroke paints clears the canvas
    # once the stroke is painted, not under its unpainted rest.
    step xdotool key --window "$win" BackSpace
    wait_cleared "brush: Backspace"
    long_stroke 150
    sleep 0.3
    click_and_leave 1071 42  # Clear Canvas
    # The rest of the stroke still to be painted reaches into the left of
    # the canvas, checked below.
    [ "$(band 450)" = 0 ] || fail "brush: Clear Canvas while painting: the stroke was painted past x 450 before the click; the test proves nothing"
    expect_painting "brush: Clear Canvas while painting"
    # The clear comes once the stroke is painted; nothing may be painted
    # after it.
    wait_cleared "brush: Clear Canvas while painting"
    wait_painted "brush: Clear Canvas while painting"
    # The left of the canvas, away from the cursor at the stroke's end.
    read -r _ left _ _ _ _ < <(count 0 0 450 450)
    [ "${left:-1}" = 0 ] || fail "brush: Clear Canvas while painting: $left dark pixels of the stroke are left"

    # A close request while long strokes paint, after a press, is answered
    # at once: the second stroke, drawn while the first paints, leaves
    # seconds of painting to a close that would wait for it.
    step xdotool key --window "$win" BackSpace
    long_stroke 150
    long_stroke 300
    sleep 0.3
    step xdotool mousemove --window "$win" 200 700
    xdotool mousedown 1 || fail "brush: press"
    expect_painting "brush: close while painting"
    "$wmdelete" "$win" || fail "brush: close request"
    wait_exit "brush: close while painting" 0 "$exit_ms"
fi

[ "$failures" = 0 ] && echo "pen input GUI: all checks passed"
exit $((failures > 0))
