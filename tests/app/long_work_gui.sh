#!/usr/bin/env bash
# Long work in the painting program on a private Xvfb, with its data files:
# while "Playback" plays a long recorded file (a zig-zag of 65,000 pixels of
# path, then 20,000 strokes of one sample) with the largest brush, the
# window answers clicks and a close request at once; and SIGTERM during
# "Syn At Once " of a large query set ends the program at once with exit
# code 0.
#
# usage: long_work_gui.sh QUILLMATE XSHOT WM_DELETE RESOURCE_DIR
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"

# Time limits for the release build, times $scale: a few times the worst
# seen with two suites at once (an answer to a click 1.6 s, a close
# 0.65 s). A click that waits for a frame that paints the zig-zag whole
# (minutes with the largest brush) fails the first, and a close that waits
# for the synthesis of the query set (5.6 s on a quiet machine) the second.
answer_ms=$((5000 * scale))
exit_ms=$((2000 * scale))

# A recorded-stroke file: a zig-zag of 730 samples between x 100 and 189
# (64,900 pixels of path) rising from row 100, then `dots` strokes of one
# sample each, in rows of 800 from (200, 100) up, 10 pixels apart.
make_recording() {  # file dots
    awk -v D="$2" 'BEGIN {
        tool = "0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000006 <NULL>"
        line = "f f f f f f f f 0x20202020 %f %f %f 0 0.600000 0 0 0 0 t f 0x78\n"
        printf "%#010x t %#010x\n", 5, D + 1
        print tool; printf "%#010x\n", 730
        for (i = 0; i < 730; i++)
            printf line, 0.01 * i, (i % 2 ? 189 : 100) / 1024, (100 + i) / 1024
        print ""
        for (s = 0; s < D; s++) {
            print tool; printf "%#010x\n", 1
            printf line, 0, (200 + s % 800) / 1024, (100 + int(s / 800) * 10) / 1024
            print ""
        }
    }' >"$1"
}

# A query set of `n` wavy strokes of 40 samples.
make_queries() {  # file n
    awk -v n="$2" 'BEGIN {
        print "#\nGUI test queries\n#\nquillmate 5\n1\ngui\n" n
        for (s = 0; s < n; s++) {
            print "stroke " s "\n40"
            for (i = 0; i < 40; i++)
                printf "%d %.3f %.6f %.6f 0.5 0 0 0\n", i, 0.01 * i, (100 + 4 * i + s % 50) / 1024,
                       (100 + 10 * sin(i / 3 + s) + 10 * int(s / 50)) / 1024
        }
    }' >"$1"
}

fake_file_panel

# Panel places with the brush collection loaded.
load_query="1072 556"
syn_at_once="1076 647"

# --- playback of a long recorded file ---
make_recording "$work/long.txt" 20000
if start_with_data_files playback; then
    # With the largest brush the zig-zag paints over many seconds.
    largest_brush
    recording_on playback
    echo "$work/long.txt" >"$work/choice"
    click $load_or_save
    wait_loaded playback
    click $playback
    # At first the zig-zag is synthesised off the frame loop; then it is
    # painted, a slice a frame, and the dots after it, many a frame.
    sleep 0.5
    toggle_panel "playback, synthesising" 1040 hidden
    toggle_panel "playback, synthesising" 1235 shown
    wait_dark 1 30 100 900 189 923 || fail "playback: the zig-zag was not painted within 30 s"
    toggle_panel "playback, painting" 1040 hidden
    toggle_panel "playback, painting" 1235 shown
    # Still playing: the last dot (x 999, row 340 from the bottom) is not
    # painted yet.
    read -r _ last _ _ _ _ < <(count 994 678 1004 688)
    "$wmdelete" "$win" || fail "playback: close request"
    wait_exit "playback: close" 0 "$exit_ms"
    [ "${last:-1}" = 0 ] || fail "playback: it had ended before the close request; the test proves nothing"
fi

# --- SIGTERM during "Syn At Once " ---
make_queries "$work/queries.cyn" 3000
if start_with_data_files synthesis; then
    echo "$work/queries.cyn" >"$work/choice"
    click $load_query
    wait_for_line "$out" "# strokes : 3000   # samples : 120000"
    # The load runs off the frame loop too: its buttons answer once it ends.
    wait_engine_idle "synthesis: load" $engine_work_shown
    click $syn_at_once
    # While the query set is synthesised, the job's name and time show
    # below the engine's controls.
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt "$answer_ms" ]; do
        read -r _ _ _ _ _ text < <(count $engine_work_shown)
        [ "${text:-0}" -gt 0 ] && break
        sleep 0.05
    done
    [ "${text:-0}" -gt 0 ] || fail "synthesis: no work shown on the panel $answer_ms ms after the click on \"Syn At Once \""
    kill -TERM "$apid"
    wait_exit "synthesis: SIGTERM" 0 "$exit_ms"
fi

[ "$failures" = 0 ] && echo "long work GUI: all checks passed"
exit $((failures > 0))
