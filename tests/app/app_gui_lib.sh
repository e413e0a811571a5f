# Shared by the painting program's GUI test scripts (and by
# tools/bench_painting.sh), sourced first with the script's arguments:
# QUILLMATE XSHOT WM_DELETE [RESOURCE_DIR] (the program, the screenshot
# tool, the close-request tool and the folder of the data files), kept in
# $program, $xshot, $wmdelete and $resources. It brings in
# ../framework/gui_test_lib.sh and starts the private Xvfb. The scripts
# start the program themselves, with its standard output in $out (standard
# error in $out.err) and its process in $apid; wait_for_canvas then finds
# its window, $win, which the other helpers act on.

program=$1
xshot=$2
wmdelete=$3
resources=${4:-}
# shellcheck source=../framework/gui_test_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../framework/gui_test_lib.sh"
start_xvfb -noreset

now_ms() { date +%s%3N; }

# The counts of xshot over a rectangle of a fresh screenshot.
count() {  # x0 y0 x1 y1
    "$xshot" grab "$win" "$work/shot.ppm" && "$xshot" count "$work/shot.ppm" "$@"
}

# The dark pixels of the whole canvas.
dark() {
    local d
    read -r _ d _ _ _ _ < <(count 0 0 1023 1023)
    echo "${d:-0}"
}

# The longest the painting of a stroke may take, in seconds.
paint_s=$((30 * scale))

# Waits until the canvas stops changing (its dark pixels the same a second
# apart), for up to $paint_s seconds.
wait_painted() {  # name
    local before after start
    start=$(now_ms)
    before=$(dark)
    while [ $(($(now_ms) - start)) -lt $((paint_s * 1000)) ]; do
        sleep 1
        after=$(dark)
        [ "$after" = "$before" ] && return 0
        before=$after
    done
    fail "$1: the canvas still changed after $paint_s s"
    return 1
}

# Finds the program's window and waits for the first frame after the set-up,
# which shows the white canvas.
wait_for_canvas() {  # name
    win=$(timeout 30 xdotool search --sync --name '^Quillmate Demo$' | head -n1)
    [ -n "$win" ] || { fail "$1: no window"; cat "$out.err" >&2; return 1; }
    for _ in $(seq 150); do
        read -r _ _ _ _ _ light < <(count 0 0 1023 1023)
        [ "${light:-0}" -gt 1000000 ] && return 0
        sleep 0.1
    done
    fail "$1: the canvas never appeared"
    return 1
}

# Starts the program ($program) from a scratch copy of the build's layout
# with the data files from $resources, and waits for the white canvas.
start_with_data_files() {  # name
    local stage="$work/$1/build/stage"
    mkdir -p "$stage/bin" "$stage/share/quillmate"
    cp "$program" "$stage/bin/quillmate"
    cp "$resources/English1.cyn" "$resources/BristleBrushCollection_QR7.tfxset" "$stage/share/quillmate/"
    out="$work/$1.out"
    (cd "$work" && exec "$stage/bin/quillmate") >"$out" 2>"$out.err" &
    apid=$!
    wait_for_canvas "$1"
}

# Presses and releases button 1 at (x, y), each in a frame of its own; the
# pointer stays there.
click() {  # x y
    step xdotool mousemove --window "$win" "$1" "$2"
    step xdotool mousedown 1
    step xdotool mouseup 1
}

# A click after which the pointer moves off the panel, onto the canvas.
click_and_leave() {  # x y
    click "$1" "$2"
    step xdotool mousemove --window "$win" 600 800
}

# Polls for up to `seconds` until a rectangle of the window holds at least
# `min` dark pixels; $got holds the last count.
wait_dark() {  # min seconds x0 y0 x1 y1
    local min=$1 seconds=$2
    shift 2
    got=
    for _ in $(seq $((seconds * 10))); do
        read -r _ got _ _ _ _ < <(count "$@")
        [ "${got:-0}" -ge "$min" ] && return 0
        sleep 0.1
    done
    return 1
}

# Drags from (200, row) to (300, row) in 5-pixel steps, then moves away.
drag_stroke() {  # [row, 500 when not given]
    local row=${1:-500}
    step xdotool mousemove --window "$win" 200 "$row"
    step xdotool mousedown 1
    for x in $(seq 205 5 300); do
        xdotool mousemove --window "$win" "$x" "$row" || fail "move to $x"
        sleep 0.075
    done
    step xdotool mouseup 1
    step xdotool mousemove --window "$win" 600 800
}

# Polls until the band of the stroke dragged at `row` holds at least `min`
# dark pixels.
expect_stroke() {  # name min [row, 500 when not given]
    local row=${3:-500}
    wait_dark "$2" 10 195 $((row - 3)) 302 $((row + 5)) ||
        fail "$1: stroke band at row $row has '$got' dark pixels, expected at least $2"
}

# The recording frame's controls: "Recording", and while it is on
# "Playback" and "Load" (or "Save" once strokes are recorded), with the
# counts of recorded strokes ("Strokes: 00000   Samples: 00000") below,
# whose place holds nothing of the buttons above, as "Loading..." takes the
# place of "Load" while a file is read.
recording="1045 229"
playback="1152 230"
load_or_save="1205 230"
recorded_counts="1035 250 1235 264"
nothing_recorded=  # what that place shows then (recording_on)

# A checksum of what the window shows in a rectangle.
shown_in() {  # x0 y0 x1 y1
    "$xshot" grab "$win" "$work/shot.ppm" && "$xshot" sum "$work/shot.ppm" "$@"
}

# Waits up to `seconds` (times $scale) for a rectangle of the window to
# show (=) or not to show (!=) `shown`, a checksum of shown_in; then sets
# $shown to what it shows.
wait_shown() {  # name seconds =|!= shown what x0 y0 x1 y1
    local now=
    for _ in $(seq $(($2 * 10 * scale))); do
        now=$(shown_in "${@:6}")
        [ -n "$now" ] && test "$now" "$3" "$4" && { shown=$now; return 0; }
        sleep 0.1
    done
    fail "$1: $5 within $(($2 * scale)) s"
    return 1
}

# Turns "Recording" on for the first time and waits for the counts of
# nothing recorded to show below it: they are kept in $nothing_recorded.
recording_on() {  # name
    local off
    off=$(shown_in $recorded_counts) && [ -n "$off" ] || { fail "$1: no screenshot"; return 1; }
    click_and_leave $recording
    wait_shown "$1" 5 != "$off" "no counts shown below \"Recording\"" $recorded_counts &&
        nothing_recorded=$shown
}

# Turns "Recording" off, which forgets the strokes recorded, and on again,
# and waits for the counts of nothing recorded: "Load" then stands where
# "Save" was.
forget_recorded() {  # name
    click_and_leave $recording
    click_and_leave $recording
    wait_shown "$1" 5 = "$nothing_recorded" "the counts of nothing recorded were not shown" $recorded_counts
}

# Waits for a recorded-stroke file chosen with "Load", which is read off
# the frame loop, to be in: the counts show what was read.
wait_loaded() {  # name
    wait_shown "$1" 20 != "$nothing_recorded" "the file chosen with \"Load\" was not read" $recorded_counts
}

# Drags a slider's knob at (x, y) to the right end of its track.
slider_to_max() {  # x y
    step xdotool mousemove --window "$win" "$1" "$2"
    step xdotool mousedown 1
    step xdotool mousemove --window "$win" 1240 "$2"
    step xdotool mouseup 1
}

# Makes the bristle brush its largest, which paints a stroke slowest: the
# sliders' places with the brush collection loaded and "Recording" off.
largest_brush() {
    slider_to_max 1113 266  # Size
    slider_to_max 1115 411  # Density
    slider_to_max 1133 438  # Length
    slider_to_max 1107 465  # Thickness
}

# Where engine work shows its name and seconds, below the engine controls:
# with the brush collection loaded, and without it ("Tuftix not loaded").
engine_work_shown="1030 720 1200 800"
engine_work_shown_bare="1030 585 1200 665"

# Waits up to 20 s for the engine work shown on the panel in the rectangle
# given to end: its name and seconds are gone, and the engine controls
# above are buttons again.
wait_engine_idle() {  # name x0 y0 x1 y1
    local name=$1 text=
    shift
    for _ in $(seq 200); do
        read -r _ _ _ _ _ text < <(count "$@")
        [ "${text:-1}" = 0 ] && return 0
        sleep 0.1
    done
    fail "$name: the engine work shown on the panel did not end within 20 s"
    return 1
}

# Clicks "Show UI" at (x, 16) and waits until the panel's column at x 1100
# to 1200 has turned from black to grey (hidden) or back (shown), for up to
# $answer_ms (set by the script) from the release; prints the milliseconds
# from the release until a screenshot showed it. Fails quietly when it did
# not turn.
show_ui_answer() {  # x hidden|shown
    local start dark
    xdotool mousemove --window "$win" "$1" 16 && sleep 0.1 &&
        xdotool mousedown 1 && sleep 0.1 && xdotool mouseup 1 || return 1
    start=$(now_ms)
    while [ $(($(now_ms) - start)) -lt "$answer_ms" ]; do
        read -r _ dark _ _ _ _ < <(count 1100 300 1200 1000)
        if { [ "$2" = hidden ] && [ "${dark:-0}" -lt 1000 ]; } ||
           { [ "$2" = shown ] && [ "${dark:-0}" -gt 60000 ]; }; then
            echo $(($(now_ms) - start))
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Clicks "Show UI" at (x, 16) and expects the panel to turn hidden or shown
# within $answer_ms of the release; prints how long that took.
toggle_panel() {  # name x hidden|shown
    local ms
    if ms=$(show_ui_answer "$2" "$3"); then
        echo "$1: panel $3 $ms ms after the click"
    else
        fail "$1: the panel was not $3 within $answer_ms ms of the click on \"Show UI\""
    fi
}

# The file panels run "zenity"; this one answers with the path in
# $work/choice.
fake_file_panel() {
    mkdir -p "$work/fakebin"
    printf '#!/bin/sh\ncat "%s/choice"\n' "$work" >"$work/fakebin/zenity"
    chmod +x "$work/fakebin/zenity"
    export PATH="$work/fakebin:$PATH"
}
