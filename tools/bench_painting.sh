#!/usr/bin/env bash
# How quickly the painting program answers a stroke, and what it costs while
# it waits for the user. Run by hand (not part of the test suite) after
# tools/build.sh:
#
#   tools/bench_painting.sh [BUILD_DIR] [STROKES_PER_MODE]
#
# QM_PROGRAM names another build of the program (with share/quillmate beside
# its bin/ folder), to compare two builds in one run.
#
# Starts the program on a private Xvfb (Mesa's software OpenGL), then
#  - idle: the program's processor use over 10 s with nothing to do, in % of
#    one core (user + system time of all its threads);
#  - for the default processing mode ("pose") and for mode "none": drags
#    800-pixel strokes with xdotool and reports pen-up to painted (the end of
#    the stroke visible in the window) in ms and in frames of 30 ms; for
#    "pose" also the engine's own timing line (processor seconds);
#  - with "Animate" on (mode "none"): the time per painted frame, from the
#    time an 800-pixel stroke takes to appear at 10 pixels per frame;
#  - the answer to a click on "Show UI", at rest (after the idle figure) and
#    while a stroke paints: the ms (and frames) from the button's release to
#    the screenshot showing the panel hidden or shown again, 3 times each
#    way. The screenshots are polled as the GUI tests poll them
#    (toggle_panel: one every 100 ms or so, more on a busy machine), so a
#    figure may be up to one poll late;
#  - the answer to a close request: the ms from the request to the program's
#    exit, at rest ("quillmate: ended", the close after the figures above)
#    and while a stroke paints; and the same for SIGTERM while a stroke
#    paints (the painting figures each in a program started for them).
# What paints meanwhile are two 800-pixel strokes in mode "pose" with Size,
# Density, Length and Thickness at their ends, the second drawn while the
# first paints: painted a slice a frame, they last 10 s or more (each one
# about 6 s on a quiet machine); a line says so when they had been painted
# to their end before the last click or the request.
# The machine's load skews every figure: the load average is printed before
# and after.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
strokes=${2:-3}
program=${QM_PROGRAM:-$build/stage/bin/quillmate}
probe=$build/tools/paint_probe
xshot=$build/tests/app/xshot
wmdelete=$build/tests/framework/wm_delete
for f in "$program" "$probe" "$xshot" "$wmdelete"; do
    [ -x "$f" ] || { echo "missing $f: build first (tools/build.sh)" >&2; exit 2; }
done
# The GUI tests' helpers; this starts the private Xvfb.
# shellcheck source=../tests/app/app_gui_lib.sh
. "$root/tests/app/app_gui_lib.sh" "$program" "$xshot" "$wmdelete"
# How long a click's answer is waited for: a hang, not a slow answer.
answer_ms=10000

echo "load before: $(cut -d" " -f1-3 /proc/loadavg) (1, 5, 15 min)"
out=$work/quillmate.out
(cd "$work" && exec "$program") >"$out" 2>"$out.err" &
apid=$!
win=$(timeout 60 xdotool search --sync --name '^Quillmate Demo$' | head -n1)
[ -n "$win" ] || { echo "no window" >&2; cat "$out.err" >&2; exit 1; }
# Ready once the engine and the brush are set up (the first frame follows).
for _ in $(seq 600); do
    grep -q "samples :" "$out" && break
    sleep 0.1
done
sleep 2

# Processor ticks (user + system) of the program so far.
ticks() { awk '{print $14 + $15}' "/proc/$apid/stat"; }
hz=$(getconf CLK_TCK)

t0=$(ticks)
sleep 10
t1=$(ticks)
echo "idle: $(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN {printf "%.1f", 100 * d / hz / 10}')% of one core"

# xdotool's moves along an 800-pixel stroke from (100, row) to (900, row),
# 5 pixels 10 ms apart.
moves800() {  # row
    local x
    for x in $(seq 105 5 900); do echo "mousemove --window $win $x $1 sleep 0.01"; done
}

# Drags an 800-pixel stroke from (100, row) to (900, row) and prints the
# milliseconds from the release to the painted end of the stroke.
stroke() {  # row [timeout ms]
    local row=$1 moves
    moves=$(moves800 "$row")
    xdotool mousemove --window "$win" 100 "$row"
    sleep 0.1
    xdotool key BackSpace  # a clear canvas: the probe sees this stroke only
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    # shellcheck disable=SC2086
    xdotool $moves
    sleep 0.1
    "$probe" "$win" 850 $((row - 4)) 880 $((row + 4)) 20 "${2:-10000}" >"$work/probe" &
    local ppid=$!
    for _ in $(seq 200); do grep -q armed "$work/probe" && break; sleep 0.01; done
    xdotool mouseup 1
    wait $ppid
    tail -n1 "$work/probe"
    sleep 0.3
}

report() {  # label ms...
    local label=$1
    shift
    local line="" ms
    for ms in "$@"; do
        if [ "$ms" = timeout ]; then line="$line timeout;"; else
            line="$line $(awk -v m="$ms" 'BEGIN {printf "%.0f ms (%.1f frames);", m, m / 30}')"
        fi
    done
    echo "$label:$line"
}

# Hides and shows the panel 3 times, then leaves it; prints the answers.
panel_answers() {
    for _ in 1 2 3; do
        show_ui_answer 1040 hidden || echo timeout
        show_ui_answer 1235 shown || echo timeout
    done
    xdotool mousemove --window "$win" 600 1000
    sleep 0.1
}

mapfile -t results < <(panel_answers)
report "Show UI at rest, click to panel changed" "${results[@]}"

rows=(200 350 500 650 800)
r=0
results=()
for _ in $(seq "$strokes"); do results+=("$(stroke "${rows[r % 5]}")"); r=$((r + 1)); done
report "pose, pen-up to painted" "${results[@]}"
grep "Synthesizing the pose attributes takes" "$out" | sed 's/^/  engine: /'

click_and_leave 1164 592  # the "Synthesis" list
click_and_leave 1124 618  # "none"
results=()
for _ in $(seq "$strokes"); do results+=("$(stroke "${rows[r % 5]}")"); r=$((r + 1)); done
report "none, pen-up to painted" "${results[@]}"

click_and_leave 1040 192  # "Animate"
ms=$(stroke "${rows[r % 5]}" 30000)
# 800 pixels at "Velocity" 10 pixels per frame: 80 frames, the last painted
# sample at 800 pixels.
echo "animate: 800 px in $ms ms, $(awk -v m="$ms" 'BEGIN {printf "%.1f", m / 80}') ms per frame"

"$wmdelete" "$win"
wait_exit quillmate 0

# Starts the program afresh (standard output in $work/NAME.out), sets the
# largest bristle brush and drags 800-pixel strokes at rows 300 and 700,
# then waits for their painting to show on the canvas.
start_painting() {  # name
    out=$work/$1.out
    (cd "$work" && exec "$program") >"$out" 2>"$out.err" &
    apid=$!
    if wait_for_canvas "$1"; then
        largest_brush
        local row
        for row in 300 700; do
            xdotool mousemove --window "$win" 100 $row
            sleep 0.1
            xdotool mousedown 1
            sleep 0.1
            # shellcheck disable=SC2046
            xdotool $(moves800 $row)
            sleep 0.1
            xdotool mouseup 1
        done
        # More than the cursor's dark pixels.
        wait_dark 1001 30 0 0 1023 1023 && return 0
        echo "$1: the strokes were not painted within 30 s" >&2
    fi
    kill "$apid"
    wait "$apid"
    apid=
    return 1
}

# Says so when the strokes of start_painting are painted to their end (the
# second's x 850 to 900), so that what was timed was not all while they
# painted.
check_painting() {  # what
    local end
    read -r _ end _ _ _ _ < <(count 850 660 900 740)
    [ "${end:-1}" = 0 ] || echo "  (the strokes were painted to their end before $1: not all while painting)"
}

if start_painting clicks; then
    mapfile -t results < <(panel_answers)
    report "Show UI while painting, click to panel changed" "${results[@]}"
    check_painting "the last click and the close request"
    "$wmdelete" "$win"
    wait_exit "close while painting" 0 30000
fi
if start_painting sigterm; then
    check_painting "SIGTERM"
    kill -TERM "$apid"
    wait_exit "SIGTERM while painting" 0 30000
fi
echo "load after: $(cut -d" " -f1-3 /proc/loadavg) (1, 5, 15 min)"
