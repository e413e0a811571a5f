#!/usr/bin/env bash
# Engine jobs in the painting program on a private Xvfb, with its data
# files: one click on "Syn And Draw" stops a run of slow strokes (about a
# second each) at any moment, and nothing of the run follows; and a close
# (the window's, SIGTERM, the window destroyed by another client, SIGINT,
# SIGTERM three times) that comes with the release of "Save Results " or
# while it writes a query set at its limit ends the program with exit code 0
# once the file is written whole, with no temporary file left beside it.
#
# usage: jobs_gui.sh QUILLMATE XSHOT WM_DELETE RESOURCE_DIR
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"

# Time limits for the release build, times $scale, a few times the worst
# seen with two suites at once: a stop 0.8 s after the click, a close that
# comes with "Save Results " 2.8 s (the file written whole first). A click
# that waits for the run to end (20 strokes of a second each), and a close
# that is not acted on once the file is written, fail them.
answer_ms=$((3000 * scale))
save_ms=$((10000 * scale))

# Panel places with the brush collection loaded.
load_query="1072 556"
syn_and_draw="1079 674"
save_results="1076 701"

# A query set of `n` strokes of `m` samples, each a wave across the canvas
# whose samples lie `dx` pixels apart (rows of 800 pixels, 12 pixels up
# from one row to the next).
make_queries() {  # file n m dx
    awk -v n="$2" -v m="$3" -v dx="$4" 'BEGIN {
        print "#\nGUI test queries\n#\nquillmate 5\n1\ngui\n" n
        for (s = 0; s < n; s++) {
            print "stroke " s "\n" m
            for (i = 0; i < m; i++) {
                d = dx * i
                printf "%d %.3f %.6f %.6f 0.5 0 0 0\n", i, 0.01 * i, (100 + d % 800) / 1024,
                       (100 + 30 * (s % 20) + 5 * sin(i / 5) + 12 * int(d / 800)) / 1024
            }
        }
    }' >"$1"
}

# Lines of $out matching a pattern.
lines() {  # regex
    grep -c -- "$1" "$out" 2>/dev/null
}

# Waits up to `ms` for `file` to hold at least `n` lines matching a pattern.
wait_lines() {  # file regex n ms what
    local start
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt "$4" ]; do
        [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -ge "$3" ] && return 0
        sleep 0.02
    done
    fail "$5"
    return 1
}

# The query stroke that the last line of a stop names as the run's last:
# the one being synthesised, or else the last one taken.
last_stroke() {
    grep '^"Syn And Draw" stops' "$out.err" | tail -n 1 | sed -n 's/.*; query stroke \([0-9]*\)[ ,].*/\1/p'
}

# Ends the program of a part that failed, so that the next part starts alone.
give_up() {
    if [ -n "$apid" ]; then
        kill -9 "$apid" 2>/dev/null
        wait "$apid" 2>/dev/null
        apid=
    fi
    return 1
}

# Starts the program with a results folder, loads a query set and waits
# until its `n` strokes are read and the load has ended (the load's job
# has gone from the panel).
start_with_queries() {  # name file n
    mkdir -p "$work/$1/results"
    start_with_data_files "$1" || give_up || return 1
    echo "$2" >"$work/choice"
    click $load_query
    wait_lines "$out" "# strokes : $3 " 1 $((20000 * scale)) "$1: the query set was not read" || give_up || return 1
    wait_engine_idle "$1: load" $engine_work_shown || give_up
}

fake_file_panel

# --- one click stops "Syn And Draw" of slow strokes ---
# 20 strokes of 4,000 samples 3 pixels apart: about a second each. A
# sanitizer build synthesises about a hundred times as slowly: 150 samples.
slow_samples=4000
[ "$scale" -gt 1 ] && slow_samples=150
make_queries "$work/slow.cyn" 20 "$slow_samples" 3
if start_with_queries stop "$work/slow.cyn" 20; then
    stop_line='^"Syn And Draw" stops: its button was clicked again'
    for delay in 0.1 0.45 0.8; do
        starts=$(lines "Start Synthesis")
        stops=$(grep -c "$stop_line" "$out.err")
        click $syn_and_draw
        # The run's first stroke has been synthesised; the click comes
        # `delay` s later, while a result is painted or a later stroke is
        # synthesised.
        wait_lines "$out" "Finish Synthesis" $((starts + 1)) $((10000 * scale)) \
            "stop after $delay s: the run's first stroke was not synthesised" || { give_up; break; }
        sleep "$delay"
        step xdotool mousemove --window "$win" $syn_and_draw
        step xdotool mousedown 1
        xdotool mouseup 1 || fail "stop after $delay s: click on \"Syn And Draw\""
        start=$(now_ms)
        wait_lines "$out.err" "$stop_line" $((stops + 1)) "$answer_ms" \
            "stop after $delay s: one click on \"Syn And Draw\" did not stop the run within $answer_ms ms" || { give_up; break; }
        stopped_ms=$(($(now_ms) - start))
        # The button acts on the release, and the program says which query
        # stroke was the run's last when it took it. However quickly this
        # machine synthesises, the run started that one and those before it,
        # and no other.
        last=$(last_stroke)
        [ -n "$last" ] || { fail "stop after $delay s: the stop does not say which stroke was the run's last"; give_up; break; }
        echo "stop after $delay s: stopped at query stroke $last, $stopped_ms ms after the click"
        ran=$((last + 1))
        # The stroke under way may finish, and the result being painted when
        # the click came be painted to its end (which takes longer on a busy
        # machine); after that no other stroke starts, and nothing more is
        # painted.
        wait_lines "$out" "Finish Synthesis" $((starts + ran)) $((10000 * scale)) \
            "stop after $delay s: the stroke under way did not finish" || { give_up; break; }
        wait_painted "stop after $delay s: after the stop" || { give_up; break; }
        started=$(($(lines "Start Synthesis") - starts))
        [ "$started" = "$ran" ] ||
            fail "stop after $delay s: the run started $started strokes, though it ended with query stroke $last at the click"
    done
    if [ -n "$apid" ]; then
        "$wmdelete" "$win" || fail "stop: close request"
        wait_exit "stop: close" 0 $((1000 * scale))
    fi
fi

# --- a close during "Save Results " ---
# A query set at its limit: 249 strokes of 1,000 samples (a 15 MB results
# file). Its first strokes are synthesised by a short run of "Syn And Draw".
make_queries "$work/large.cyn" 249 1000 0.3
# Runs "Syn And Draw" for a stroke or two, clicks "Save Results " and sends
# the close (a command, evaluated then): `when` is "queued" for a close that
# reaches the program in the same poll as the button's release (the program
# is stopped while both are sent), else seconds after the click. The program
# must end with exit code 0 once the file is written whole.
save_and_close() {  # name when close-command
    local name=$1 when=$2
    start_with_queries "$name" "$work/large.cyn" 249 || return
    click $syn_and_draw
    wait_lines "$out" "Finish Synthesis" 1 $((10000 * scale)) "$name: no stroke was synthesised" || give_up || return
    click $syn_and_draw
    wait_lines "$out.err" '^"Syn And Draw" stops' 1 "$answer_ms" "$name: the run did not stop" || give_up || return
    # "Save Results " is a button again once the run's last stroke is
    # synthesised and a frame has ended its job.
    local last
    last=$(last_stroke)
    [ -n "$last" ] || { fail "$name: the stop does not say which stroke was the run's last"; give_up; return; }
    wait_lines "$out" "Finish Synthesis" $((last + 1)) $((10000 * scale)) "$name: the stroke under way did not finish" ||
        give_up || return
    wait_engine_idle "$name: stop" $engine_work_shown || give_up || return
    step xdotool mousemove --window "$win" $save_results
    step xdotool mousedown 1
    if [ "$when" = queued ]; then
        kill -STOP "$apid"
        xdotool mouseup 1 || fail "$name: release on \"Save Results \""
        eval "$3" || fail "$name: close request"
        kill -CONT "$apid"
    else
        xdotool mouseup 1 || fail "$name: release on \"Save Results \""
        sleep "$when"
        eval "$3" || fail "$name: close request"
    fi
    wait_exit "$name: close $when with the click" 0 "$save_ms"
    local results="$work/$name/results"
    local files
    files=$(ls -A "$results")
    [ "$files" = large.cyn ] || fail "$name: the results folder holds '$files', not the results file alone"
    # Whole: a line for each sample of each stroke, and the last stroke's
    # last sample (999) before the final blank line.
    local samples
    samples=$(grep -cE '^ *[0-9]+ +-?[0-9]' "$results/large.cyn" 2>/dev/null)
    [ "$samples" = 249000 ] || fail "$name: the results file holds $samples sample lines, not 249000"
    tail -n 2 "$results/large.cyn" | head -n 1 | grep -qE '^ *999 ' ||
        fail "$name: the results file does not end with the last sample"
    grep -q '^Saved 249 query strokes' "$out" || fail "$name: the save was not reported"
}
# The window's close, SIGTERM and a window destroyed by another client
# (xdotool windowclose) come with the release; SIGINT and three SIGTERMs
# while the file is being written.
# shellcheck disable=SC2016
{
    save_and_close "close-window" queued '"$wmdelete" "$win"'
    save_and_close "sigterm" queued 'kill -TERM "$apid"'
    save_and_close "window-destroyed" queued 'xdotool windowclose "$win"'
    save_and_close "window-destroyed-later" 0.1 'xdotool windowclose "$win"'
    save_and_close "sigint" 0.3 'kill -INT "$apid"'
    save_and_close "sigterm-thrice" 0.1 'for _ in 1 2 3; do kill -TERM "$apid"; sleep 0.1; done'
}

[ "$failures" = 0 ] && echo "jobs GUI: all checks passed"
exit $((failures > 0))
