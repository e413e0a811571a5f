#!/usr/bin/env bash
# The widget painter and the frame loop end to end on a private Xvfb: the
# painter's checks in a real context, then the panel test application driven
# with xdotool, its panel read back from screenshots of its back buffer.
#
# usage: panel_gui.sh PAINTER_CHECK PANEL_APP WM_DELETE
set -u
check=$1
app=$2
wmdelete=$3
# shellcheck source=gui_test_lib.sh
. "$(dirname "$0")/gui_test_lib.sh"
start_xvfb -noreset

"$check" >"$work/check.out" 2>"$work/check.err" || { fail "painter checks"; cat "$work/check.out" >&2; }

# Window pixels of the panel test application (600 x 400, panel from x 375;
# widget y up from the panel's bottom becomes 400 - y).
W=600
rest="450 330"          # an empty spot of the panel
canvas="200 200"
button="403 84"
check_box="396 114"
combo="405 144"
combo_item2="405 206"   # the third option, in the open list
slider_thumb="438 239"
line_edit="438 279"

out="$work/out"
shot="$work/shot.ppm"

start_app() {  # [extra arguments]
    (cd "$work" && exec "$app" --shot "$shot" "$@") >"$out" 2>"$out.err" &
    apid=$!
    win=
    if wait_for_line "$out" "init after .*"; then
        win=$(xdotool search --sync --name '^Quillmate panel test$' | head -n1)
    fi
}


move() { step xdotool mousemove --window "$win" $1; }
click() {  # press and release in frames of their own
    move "$1"
    step xdotool mousedown 1
    step xdotool mouseup 1
}

# The "r g b" of a pixel (x, y from the top-left) of a fresh screenshot.
pixel() {
    rm -f "$shot"
    kill -USR1 "$apid"
    for _ in $(seq 100); do
        [ -f "$shot" ] && break
        sleep 0.02
    done
    local header=$(( $(printf 'P6\n%d 400\n255\n' "$W" | wc -c) ))
    od -An -tu1 -j $((header + ($2 * W + $1) * 3)) -N3 "$shot" 2>/dev/null | xargs
}

# Polls screenshots for up to 10 s until a pixel has a colour (within tolerance).
expect_pixel() {  # what x y r g b tolerance
    local got= deadline=$((SECONDS + 10))
    while [ $SECONDS -le $deadline ]; do
        got=$(pixel "$2" "$3")
        if [ -n "$got" ]; then
            read -r r g b <<<"$got"
            if (( r - $4 <= $7 && $4 - r <= $7 && g - $5 <= $7 && $5 - g <= $7 && b - $6 <= $7 && $6 - b <= $7 )); then
                return 0
            fi
        fi
        sleep 0.05
    done
    fail "$1: pixel ($2, $3) is ($got), expected ($4 $5 $6) +-$7"
}

# "frames ms lists" of a fresh stats line.
stats() {
    local before
    before=$(grep -c '^stats ' "$out")
    kill -USR2 "$apid"
    for _ in $(seq 100); do
        [ "$(grep -c '^stats ' "$out")" -gt "$before" ] && break
        sleep 0.02
    done
    grep '^stats ' "$out" | tail -n1 | awk '{ print $3, $5, $7 }'
}

start_app
[ -n "$win" ] || { fail "no window"; exit 1; }

# The default panel is 0.4 of a 512-pixel window; the position, wheel and
# tablet callbacks ran once at registration, before doInit.
grep -qx "default panel 204 app 308" "$out" || fail "default panel size"
grep -qx "init after mouse [1-9] wheel 1 tablet 1" "$out" || fail "registration before doInit: $(grep init "$out")"

expect_pixel "idle button" 403 90 62 62 62 3
expect_pixel "check box off" 396 113 99 37 35 2

click "$check_box"
move "$rest"
wait_for_line "$out" "check 1"
expect_pixel "check box on" 396 113 212 228 60 2

click "$button"
move "$rest"
wait_for_line "$out" "button Load"

# A drag from the canvas released over the panel ends on the canvas.
move "$canvas"
step xdotool mousedown 1
move "$rest"
step xdotool mouseup 1
wait_for_line "$out" "app button 0 1"
wait_for_line "$out" "app button 0 0"

# A slider dragged beyond the panel follows the pointer and lets go where
# the button is released; the canvas hears nothing of it.
move "$slider_thumb"
step xdotool mousedown 1
move "520 239"
wait_for_line "$out" "slider 1.00"
move "200 239"
wait_for_line "$out" "slider 0.00"
step xdotool mouseup 1
move "480 239"
move "$rest"
[ "$(grep -c '^slider ' "$out")" = 2 ] || fail "slider still grabbed: $(grep '^slider ' "$out" | xargs)"
[ "$(grep -c '^app button ' "$out")" = 2 ] || fail "the canvas got the slider's buttons"

click "$line_edit"
step xdotool type --delay 100 ab
wait_for_line "$out" "edit ab"
step xdotool key Return
move "$rest"

# An open combo box: its list is drawn; frames keep their 30 ms and no
# display list leaks while it stays open.
click "$combo"
expect_pixel "open list" 423 205 62 62 62 3
read -r f1 t1 l1 <<<"$(stats)"
f2=$f1 t2=$t1 l2=$l1
for _ in $(seq 40); do
    sleep 0.25
    read -r f2 t2 l2 <<<"$(stats)"
    [ $((f2 - f1)) -ge 100 ] && break
done
[ $((f2 - f1)) -ge 100 ] || fail "only $((f2 - f1)) frames in $((t2 - t1)) ms"
[ $(((f2 - f1) * 30)) -le $((t2 - t1 + 30)) ] || fail "$((f2 - f1)) frames in $((t2 - t1)) ms: faster than 30 ms each"
[ "$l1" = "$l2" ] || fail "display lists grew from $l1 to $l2 over $((f2 - f1)) frames"

click "$combo_item2"
move "$rest"
wait_for_line "$out" "combo 2"
expect_pixel "closed list" 423 205 0 0 0 0

"$wmdelete" "$win"
wait_exit "window closed" 0
[ "$(tail -n1 "$out")" = "quit" ] || fail "doQuit did not run on close"

# An application that wants no frames: without input the loop rests and
# draws nothing; input wakes it and is handled; SIGTERM ends it at rest.
frames() { grep -c '^frame$' "$out"; }
# Two 1-s looks at the frame count, which must not move.
expect_rest() {  # what
    sleep 1
    local f1 f2
    f1=$(frames)
    sleep 1
    f2=$(frames)
    [ "$f2" = "$f1" ] || fail "$1: $((f2 - f1)) frames drawn in 1 s without input"
}
start_app --rest
[ -n "$win" ] || { fail "no window (--rest)"; exit 1; }
expect_rest "rest after start"
before=$(frames)
click "$check_box"
wait_for_line "$out" "check 1"
[ "$(frames)" -gt "$before" ] || fail "no frame drawn for a click at rest"
expect_rest "rest after a click"
kill -TERM "$apid"
wait_exit "SIGTERM at rest" 0
[ "$(tail -n1 "$out")" = "quit" ] || fail "doQuit did not run on SIGTERM at rest"

# A window destroyed by another client ends the program as its close does,
# also at rest, when nothing is drawn that would fail.
start_app --rest
[ -n "$win" ] || { fail "no window (--rest, destroyed)"; exit 1; }
expect_rest "rest before the window is destroyed"
xdotool windowclose "$win" || fail "xdotool windowclose"
wait_exit "window destroyed at rest" 0
[ "$(tail -n1 "$out")" = "quit" ] || fail "doQuit did not run when the window was destroyed at rest"

# A close that comes in the same poll as a button's release (both sent while
# the program is stopped) is acted on after the frame that takes the click:
# the click counts, then doQuit runs.
close_with_click() {  # name close-command
    start_app
    [ -n "$win" ] || { fail "$1: no window"; return; }
    move "$check_box"
    step xdotool mousedown 1
    kill -STOP "$apid"
    xdotool mouseup 1 || fail "$1: mouseup"
    eval "$2" || fail "$1: $2"
    kill -CONT "$apid"
    wait_exit "$1" 0
    [ "$(grep -E '^(check 1|quit)$' "$out" | xargs)" = "check 1 quit" ] ||
        fail "$1: the click before the close was not taken before doQuit"
}
# shellcheck disable=SC2016
{
    close_with_click "close with a click" '"$wmdelete" "$win"'
    close_with_click "SIGTERM with a click" 'kill -TERM "$apid"'
    close_with_click "window destroyed with a click" 'xdotool windowclose "$win"'
}

start_app
[ -n "$win" ] || fail "no window on the second start"
kill -TERM "$apid"
wait_exit "SIGTERM" 0
[ "$(tail -n1 "$out")" = "quit" ] || fail "doQuit did not run on SIGTERM"

# The open panel runs "zenity": this one stays open, with a child of its
# own, until $work/answer holds a path, which it then prints (or 30 s have
# passed: a failed test leaves nothing running for long).
open_button="403 359"
mkdir -p "$work/fakebin"
cat >"$work/fakebin/zenity" <<EOF
#!/bin/sh
sleep 30 &
echo "\$\$ \$!" >"$work/chooser.pids"
while [ ! -s "$work/answer" ] && kill -0 \$! 2>/dev/null; do sleep 0.05; done
kill \$!
cat "$work/answer"
EOF
chmod +x "$work/fakebin/zenity"
export PATH="$work/fakebin:$PATH"

# Whether a process is there (a zombie nobody reaps counts as gone).
alive() { [ -r "/proc/$1/stat" ] && ! grep -q ') Z ' "/proc/$1/stat"; }

# Waits for the chooser to start (after "$work/chooser.pids" was removed).
chooser_started() {  # name
    for _ in $(seq 100); do
        [ -s "$work/chooser.pids" ] && return 0
        sleep 0.05
    done
    fail "$1: the chooser did not start"
    return 1
}

# Clicks "Open" and waits for the chooser to start.
open_panel() {  # name
    rm -f "$work/chooser.pids" "$work/answer"
    click "$open_button"
    chooser_started "$1"
}

# The program, asked to end at `t0` (date +%s%3N), ends within 3 s (times
# $scale; a few times the worst seen with two suites at once, 0.6 s), with
# exit code 0, and leaves no chooser process behind. A close that waits for
# the chooser, which holds it for 30 s, fails it.
ends_at_once() {  # name t0
    wait_exit "$1" 0 $((3000 * scale)) "$2"
    if [ -s "$work/chooser.pids" ]; then
        for pid in $(cat "$work/chooser.pids"); do
            alive "$pid" && fail "$1: chooser process $pid left behind"
        done
    fi
}

# A quit signal or the close request while the panel is open ends the
# program at once as at rest (doQuit, exit code 0), and leaves no
# chooser process behind.
quit_with_panel_open() {  # name command (run once the program has started)
    local name=$1 t0
    start_app
    [ -n "$win" ] || { fail "$name: no window"; return; }
    open_panel "$name" || return
    t0=$(date +%s%3N)
    eval "$2" || fail "$name: $2"
    ends_at_once "$name" "$t0"
    [ "$(tail -n1 "$out")" = "quit" ] || fail "$name: doQuit did not run"
}
quit_with_panel_open "SIGTERM with the panel open" 'kill -TERM "$apid"'
quit_with_panel_open "SIGINT with the panel open" 'kill -INT "$apid"'
quit_with_panel_open "close with the panel open" '"$wmdelete" "$win"'
quit_with_panel_open "window destroyed with the panel open" 'xdotool windowclose "$win"'

# A close that comes with the release on "Open" (both sent while the
# program is stopped): the panel the click opens ends at once, and so does
# the program.
start_app
if [ -n "$win" ]; then
    rm -f "$work/chooser.pids" "$work/answer"
    move "$open_button"
    step xdotool mousedown 1
    kill -STOP "$apid"
    xdotool mouseup 1 || fail "close with the click on Open: mouseup"
    "$wmdelete" "$win" || fail "close with the click on Open: close request"
    t0=$(date +%s%3N)
    kill -CONT "$apid"
    ends_at_once "close with the click on Open" "$t0"
else
    fail "close with the click on Open: no window"
fi

# Input for the window while the panel is open is dropped; once the panel
# answers, the program goes on as before.
start_app
[ -n "$win" ] || { fail "no window (panel answers)"; exit 1; }
if open_panel "panel answers"; then
    click "$check_box"
    echo "/picked/file" >"$work/answer"
    wait_for_line "$out" "open /picked/file"
    click "$rest"
    grep -q '^check ' "$out" && fail "a click made while the panel was open reached the panel"
    click "$check_box"
    wait_for_line "$out" "check 1"

    # A button and keys held when the panel opens ("o" opens it) and released
    # while it is open: once it answers, the application hears the releases
    # in the order they came, and the next presses.
    move "$canvas"
    rm -f "$work/chooser.pids" "$work/answer"
    step xdotool mousedown 1
    step xdotool keydown a
    step xdotool keydown o
    chooser_started "\"o\" on the canvas"
    step xdotool mouseup 1
    step xdotool keyup o
    step xdotool keyup a
    echo "/held/file" >"$work/answer"
    wait_for_line "$out" "open /held/file"
    step xdotool keydown a
    step xdotool keyup a
    step xdotool mousedown 1
    step xdotool mouseup 1
    expected="app button 0 0 app key 111 0 app key 97 0 app key 97 1 app key 97 0 app button 0 1 app button 0 0"
    for _ in $(seq 50); do
        after=$(sed -n '\|^open /held/file$|,$p' "$out" | grep '^app ' | xargs)
        [ "$after" = "$expected" ] && break
        sleep 0.05
    done
    [ "$after" = "$expected" ] || fail "input after the panel with keys held: '$after', expected '$expected'"
fi
kill -TERM "$apid"
wait_exit "SIGTERM after the panel" 0

# Without a display the window cannot open and the program stops.
(ulimit -c 0; cd "$work" && env -u DISPLAY "$app" >"$work/nodisplay.out" 2>"$work/nodisplay.err") 2>/dev/null
[ $? != 0 ] || fail "no display: exit code 0"
grep -qx "GLEW initialization failed" "$work/nodisplay.err" ||
    { fail "no display: message missing"; cat "$work/nodisplay.err" >&2; }

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "panel GUI test passed"
