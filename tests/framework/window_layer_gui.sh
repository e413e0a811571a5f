#!/usr/bin/env bash
# Drives the window layer end to end: a private Xvfb, the harness program,
# input from xdotool, and the printed callbacks compared with what the layer
# must deliver. Runs the GLFW pointer path and the X input 2 pen path.
#
# usage: window_layer_gui.sh HARNESS WM_DELETE
set -u
harness=$1
wmdelete=$2
# shellcheck source=gui_test_lib.sh
. "$(dirname "$0")/gui_test_lib.sh"
# The server resets whenever its last client leaves: the transcripts rely on
# every session starting on a fresh server.
start_xvfb

resources=$(cd "$(dirname "$harness")/../share/quillmate" && pwd -P)

# Starts the harness with its arguments, its input read from $harness_in
# (none when unset); sets $apid, $out and $win. A
# harness that ends before it is ready found no display: the server was
# still resetting after the last session's clients left. It is started again.
start() {
    local attempt
    win=
    for attempt in 1 2 3 4 5; do
        out="$work/out.$attempt.$RANDOM"
        "$harness" "$@" <"${harness_in:-/dev/null}" >"$out" 2>"$out.err" &
        apid=$!
        # Starting takes long on a loaded machine (an OpenGL context in software).
        for _ in $(seq 600); do
            grep -qx ready "$out" && break
            kill -0 "$apid" 2>/dev/null || break
            sleep 0.05
        done
        if grep -qx ready "$out"; then
            win=$(xdotool search --sync --name '^Quillmate window harness$' | head -n1)
            return
        fi
        kill -0 "$apid" 2>/dev/null && break
        wait "$apid"
        apid=
        sleep 0.2
    done
    fail "harness not ready"
    cat "$out" "$out.err" >&2
}

# The transcript without the move GLFW reports when a window opens under the
# pointer (the screen centre is the window's centre): only scripted input counts.
scripted() {
    sed '/^ready$/{n;/^pos 200 150 0.000 0.000 0.000 0.000$/d}' "$out"
}

# Waits for the harness to end; checks its exit code and its transcript.
finish() {  # name expected-exit-code expected-transcript
    local code
    for _ in $(seq 400); do
        kill -0 "$apid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$apid" 2>/dev/null; then
        fail "$1: harness still running"
        kill -9 "$apid"
    fi
    wait "$apid"
    code=$?
    apid=
    [ "$code" = "$2" ] || { fail "$1: exit code $code, expected $2"; cat "$out.err" >&2; }
    if ! diff -u <(printf '%s\n' "$3") <(scripted) >"$work/diff"; then
        fail "$1: transcript differs"
        cat "$work/diff" >&2
    fi
}

registration="cwd $resources
open unknown mode 0
open 1
open again 0
pos 0 0 0.000 0.000 0.000 0.000
wheel 0
tablet 0 0
size 400 300
ready"
still="0.000 0.000 0.000 0.000"  # the pen values of a plain mouse

# Adds lines, separated by ';', to the expected transcript.
add_expected() {  # lines
    expected="$expected
$(printf '%s' "$1" | tr ';' '\n')"
}

# One input step: runs the command, then waits up to 20 s for the transcript
# to grow by the step's lines, so that each step starts only once the
# harness has taken in the one before, however loaded the machine.
input_step() {  # lines command...
    add_expected "$1"
    shift
    "$@" || fail "input step failed: $*"
    local want
    want=$(printf '%s\n' "$expected" | wc -l)
    for _ in $(seq 400); do
        [ "$(scripted | wc -l)" -ge "$want" ] && return
        sleep 0.05
    done
    fail "transcript stops short after: $*"
}

full_session() {  # name harness-option lines-before-the-first-move
    local name=$1
    start $2 --refuse 1
    [ -n "$win" ] || { fail "$name: no window"; return; }
    expected=$registration
    input_step "${3}pos 10 20 $still" xdotool mousemove --window "$win" 10 20
    input_step "key 88 1;char 120 1;key 88 0" xdotool key x
    input_step "key 287 1" xdotool keydown shift
    input_step "key 65 1;char 65 1" xdotool keydown a
    input_step "key 65 0" xdotool keyup a
    input_step "key 287 0" xdotool keyup shift
    input_step "key 295 1;key 295 0" xdotool key BackSpace
    input_step "key 318 1;key 318 0" xdotool key KP_Enter
    input_step "key 258 1;key 258 0" xdotool key F1
    input_step "key 257 1;key 257 0" xdotool key Escape
    input_step "wheel 1" xdotool click 4
    input_step "wheel 2" xdotool click 4
    input_step "wheel 1" xdotool click 5
    input_step "pos 30 40 $still" xdotool mousemove --window "$win" 30 40
    input_step "button 1 1" xdotool mousedown 3
    input_step "pos 60 70 $still" xdotool mousemove --window "$win" 60 70
    input_step "pos 90 100 $still" xdotool mousemove --window "$win" 90 100
    input_step "button 1 0" xdotool mouseup 3
    input_step "button 2 1;button 2 0" xdotool click 2
    input_step "button 3 1;button 3 0" xdotool click 8
    input_step "close refused" "$wmdelete" "$win"
    input_step "pos 5 6 $still" xdotool mousemove --window "$win" 5 6
    input_step "close accepted;closed -1" "$wmdelete" "$win"
    finish "$name" 0 "$expected"
}

# Input that piles up while the harness is held must still reach the
# callbacks in the order it happened: pointer, keys, then the close request,
# which the window's destruction by another client (xdotool windowclose) is
# taken as, too. The harness is held by SIGSTOP wherever it happens to be
# (stop), or just before its first frame, whose drawing then meets the
# destroyed window (hold: --hold, let go by a line on its input).
stalled_session() {  # name stop|hold harness-option lines-before-the-first-move close-command...
    local name=$1 how=$2 holdfd= harness_in
    if [ "$how" = hold ]; then
        harness_in="$work/hold.$name"
        mkfifo "$harness_in"
        exec {holdfd}<>"$harness_in"  # a writer, so that opening it to read does not block
        start $3 --hold
    else
        start $3
    fi
    if [ -z "$win" ]; then
        fail "$name: no window"
        [ -z "$holdfd" ] || exec {holdfd}>&-
        return
    fi
    [ "$how" = hold ] || kill -STOP "$apid"
    xdotool mousemove --window "$win" 10 20 || fail "$name: mousemove"
    xdotool key x || fail "$name: key"
    xdotool mousemove --window "$win" 30 40 || fail "$name: mousemove"
    "${@:5}" "$win" || fail "$name: ${*:5}"
    if [ "$how" = hold ]; then
        echo go >&"$holdfd"
        exec {holdfd}>&-
    else
        kill -CONT "$apid"
    fi
    expected=$registration
    add_expected "${4}pos 10 20 $still;key 88 1;char 120 1;key 88 0;pos 30 40 $still"
    add_expected "close accepted;closed -1"
    finish "$name" 0 "$expected"
}

signal_session() {  # name harness-options signal
    start $2
    [ -n "$win" ] || { fail "$1: no window"; return; }
    step kill "-$3" "$apid"
    finish "$1" 0 "$registration
close accepted"
}

full_session glfw "" ""
full_session pen --pen "tablet 0 1;"
stalled_session glfw-stalled stop "" "" "$wmdelete"
stalled_session pen-stalled stop --pen "tablet 0 1;" "$wmdelete"
stalled_session glfw-destroyed stop "" "" xdotool windowclose
stalled_session pen-destroyed stop --pen "tablet 0 1;" xdotool windowclose
stalled_session glfw-held-destroyed hold "" "" xdotool windowclose
stalled_session pen-held-destroyed hold --pen "tablet 0 1;" xdotool windowclose
# A missing side is derived at 4:3: both sessions still open 400 x 300.
signal_session glfw-sigterm "--size 0 300" TERM
signal_session pen-sigint "--pen --size 400 0" INT

# Without a display the window cannot open: the layer says so.
(env -u DISPLAY "$harness" >"$work/nodisplay.out" 2>"$work/nodisplay.err") 2>/dev/null
code=$?
[ "$code" = 1 ] || fail "no display: exit code $code, expected 1"
grep -qx "open 0" "$work/nodisplay.out" ||
    { fail "no display: no 'open 0'"; cat "$work/nodisplay.out" "$work/nodisplay.err" >&2; }

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "window layer GUI test passed"
