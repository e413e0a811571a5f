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
#    time an 800-pixel stroke takes to appear at 10 pixels per frame.
# The machine's load skews every figure: the load average is printed before
# and after.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
strokes=${2:-3}
program=${QM_PROGRAM:-$build/stage/bin/quillmate}
probe=$build/tools/paint_probe
wmdelete=$build/tests/framework/wm_delete
for f in "$program" "$probe" "$wmdelete"; do
    [ -x "$f" ] || { echo "missing $f: build first (tools/build.sh)" >&2; exit 2; }
done
# shellcheck source=../tests/framework/gui_test_lib.sh
. "$root/tests/framework/gui_test_lib.sh"
start_xvfb -noreset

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

# Drags an 800-pixel stroke from (100, row) to (900, row) and prints the
# milliseconds from the release to the painted end of the stroke.
stroke() {  # row [timeout ms]
    local row=$1 moves="" x
    for x in $(seq 105 5 900); do moves="$moves mousemove --window $win $x $row sleep 0.01"; done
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

click() {  # x y
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
    sleep 0.1
    xdotool mousemove --window "$win" 600 1000
    sleep 0.1
}

rows=(200 350 500 650 800)
r=0
results=()
for _ in $(seq "$strokes"); do results+=("$(stroke "${rows[r % 5]}")"); r=$((r + 1)); done
report "pose, pen-up to painted" "${results[@]}"
grep "Synthesizing the pose attributes takes" "$out" | sed 's/^/  engine: /'

click 1164 592  # the "Synthesis" list
click 1124 618  # "none"
results=()
for _ in $(seq "$strokes"); do results+=("$(stroke "${rows[r % 5]}")"); r=$((r + 1)); done
report "none, pen-up to painted" "${results[@]}"

click 1040 192  # "Animate"
ms=$(stroke "${rows[r % 5]}" 30000)
# 800 pixels at "Velocity" 10 pixels per frame: 80 frames, the last painted
# sample at 800 pixels.
echo "animate: 800 px in $ms ms, $(awk -v m="$ms" 'BEGIN {printf "%.1f", m / 80}') ms per frame"

"$wmdelete" "$win"
wait_exit quillmate 0
echo "load after: $(cut -d" " -f1-3 /proc/loadavg) (1, 5, 15 min)"
