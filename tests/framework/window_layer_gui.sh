#!/usr/bin/env bash
# Drives the window layer end to end: a private Xvfb, the harness program,
# input from xdotool, and the printed callbacks compared with what the layer
# must deliver. Runs the GLFW pointer path and the X input 2 pen path.
#
# usage: window_layer_gui.sh HARNESS WM_DELETE
set -u
harness=$1
wmdelete=$2
work=$(mktemp -d /tmp/qm_window_gui_XXXXXX)
xpid=
hpid=

cleanup() {
    [ -n "$hpid" ] && kill "$hpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=gui_test_lib.sh
. "$(dirname "$0")/gui_test_lib.sh"
# The server resets whenever its last client leaves: the transcripts rely on
# every session starting on a fresh server.
start_xvfb

resources=$(cd "$(dirname "$harness")/../share/quillmate" && pwd -P)

# Starts the harness with its arguments; sets $hpid, $out and $win.
start() {
    out="$work/out.$RANDOM"
    "$harness" "$@" >"$out" 2>"$out.err" &
    hpid=$!
    win=
    if wait_for_line "$out" ready; then
        win=$(xdotool search --sync --name '^Quillmate window harness$' | head -n1)
    fi
}

# Waits for the harness to end; checks its exit code and its transcript.
finish() {  # name expected-exit-code expected-transcript
    local code
    for _ in $(seq 100); do
        kill -0 "$hpid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$hpid" 2>/dev/null; then
        fail "$1: harness still running"
        kill -9 "$hpid"
    fi
    wait "$hpid"
    code=$?
    hpid=
    [ "$code" = "$2" ] || { fail "$1: exit code $code, expected $2"; cat "$out.err" >&2; }
    # GLFW reports the pointer's position when a window opens under it (the
    # screen centre is the window's centre); only the scripted input counts.
    sed -i '/^ready$/{n;/^pos 200 150 0.000 0.000 0.000 0.000$/d}' "$out"
    if ! diff -u <(printf '%s\n' "$3") "$out" >"$work/diff"; then
        fail "$1: transcript differs"
        cat "$work/diff" >&2
    fi
}

registration="cwd $resources
open 1
open again 0
pos 0 0 0.000 0.000 0.000 0.000
wheel 0
tablet 0 0
size 400 300
ready"

full_session() {  # name harness-option expected-line-on-entering
    local name=$1
    start $2 --refuse 1
    [ -n "$win" ] || { fail "$name: no window"; return; }
    step xdotool mousemove --window "$win" 10 20
    step xdotool key x
    step xdotool keydown shift
    step xdotool keydown a
    step xdotool keyup a
    step xdotool keyup shift
    step xdotool key BackSpace
    step xdotool key KP_Enter
    step xdotool key F1
    step xdotool key Escape
    step xdotool click 4
    step xdotool click 4
    step xdotool click 5
    step xdotool mousemove --window "$win" 30 40
    step xdotool mousedown 3
    step xdotool mousemove --window "$win" 60 70
    step xdotool mousemove --window "$win" 90 100
    step xdotool mouseup 3
    step xdotool click 2
    step xdotool click 8
    step "$wmdelete" "$win"
    step xdotool mousemove --window "$win" 5 6
    step "$wmdelete" "$win"
    finish "$name" 0 "$registration
${3}pos 10 20 0.000 0.000 0.000 0.000
key 88 1
char 120 1
key 88 0
key 287 1
key 65 1
char 65 1
key 65 0
key 287 0
key 295 1
key 295 0
key 318 1
key 318 0
key 258 1
key 258 0
key 257 1
key 257 0
wheel 1
wheel 2
wheel 1
pos 30 40 0.000 0.000 0.000 0.000
button 1 1
pos 60 70 0.000 0.000 0.000 0.000
pos 90 100 0.000 0.000 0.000 0.000
button 1 0
button 2 1
button 2 0
button 3 1
button 3 0
close refused
pos 5 6 0.000 0.000 0.000 0.000
close accepted
closed -1"
}

signal_session() {  # name harness-options signal
    start $2
    [ -n "$win" ] || { fail "$1: no window"; return; }
    step kill "-$3" "$hpid"
    finish "$1" 0 "$registration
close accepted"
}

full_session glfw "" ""
full_session pen --pen "tablet 0 1
"
# A missing side is derived at 4:3: both sessions still open 400 x 300.
signal_session glfw-sigterm "--size 0 300" TERM
signal_session pen-sigint "--pen --size 400 0" INT

# Without a display the window cannot open: the entry points fail to load.
(env -u DISPLAY "$harness" >"$work/nodisplay.out" 2>"$work/nodisplay.err") 2>/dev/null
code=$?
[ "$code" != 0 ] || fail "no display: exit code 0"
grep -qx "GLEW initialization failed" "$work/nodisplay.err" ||
    { fail "no display: message missing"; cat "$work/nodisplay.err" >&2; }

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "window layer GUI test passed"
