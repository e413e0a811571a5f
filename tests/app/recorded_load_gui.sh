#!/usr/bin/env bash
# "Load" of recorded strokes in the painting program on a private Xvfb: the
# file is read off the frame loop. A FIFO that nobody writes to leaves the
# window answering clicks ("Show UI" hides and shows the panel), "Load" is
# not offered again meanwhile, and a close request or SIGTERM ends the
# program at once with exit code 0 and no error line. A FIFO whose writer
# writes a recording later loads it ("Save" then writes its stroke). A file
# within every limit whose numbers are padded with zeros to 255 characters
# (743 MB, made here) leaves the window answering while it is read, and
# loads whole; a close while it is read ends the program at once.
#
# usage: recorded_load_gui.sh QUILLMATE XSHOT WM_DELETE
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"

# Time limits for the release build, times $scale: a few times the worst
# seen with two suites at once (an answer to a click 1.1 s, a close
# 0.8 s). A click or a close that waits for the file being read, which a
# FIFO without a writer holds for ever, fails them.
answer_ms=$((3000 * scale))
exit_ms=$((3000 * scale))

# The file panels run "zenity": this one answers with the path in
# $work/choice and counts its runs in $work/panels.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\necho run >>"%s/panels"\ncat "%s/choice"\n' "$work" "$work" >"$work/fakebin/zenity"
chmod +x "$work/fakebin/zenity"
export PATH="$work/fakebin:$PATH"
panels() { wc -l <"$work/panels" 2>/dev/null || echo 0; }

# The program alone (no data files: square stamps), started in $work.
mkdir -p "$work/bin"
cp "$program" "$work/bin/quillmate"
start_app() {  # name
    out="$work/$1.out"
    (cd "$work" && exec "$work/bin/quillmate") >"$out" 2>"$out.err" &
    apid=$!
    wait_for_canvas "$1"
}

# No line of standard error about the file read.
no_read_errors() {  # name
    grep -E "cannot open|cannot read|read error|Interrupted" "$out.err" && fail "$1: error lines above"
}

# Clicks where "Load" was until "Save" stands there once the file is read,
# which asks for a file (once: a second save could still run at the close);
# waits for `strokes` strokes to be saved in `file`.
save_when_loaded() {  # name file strokes
    local before tries
    before=$(panels)
    echo "$2" >"$work/choice"
    for tries in $(seq $((100 * scale))); do
        click_and_leave $load_or_save
        [ "$(panels)" != "$before" ] && break
    done
    [ "$(panels)" != "$before" ] || fail "$1: no \"Save\" after $tries clicks"
    # A save of the file at the limits takes seconds in a sanitizer build.
    for _ in $(seq $((20 * scale))); do
        [ -e "$2" ] && break
        sleep 0.5
    done
    wait_for_line "$out" "Saved $3 recorded stroke$([ "$3" = 1 ] || echo s) to $2"
}

# Chooses `file` with "Load" and checks that the window still answers.
load_and_toggle() {  # name file
    click_and_leave $recording
    echo "$2" >"$work/choice"
    click_and_leave $load_or_save
    toggle_panel "$1" 1040 hidden
    toggle_panel "$1" 1235 shown
}

# --- a FIFO nobody writes to, then the window's close ---
mkfifo "$work/silent"
if start_app silent; then
    load_and_toggle "FIFO without writer" "$work/silent"
    # "Loading..." stands where "Load" was: a click there asks for no file.
    # The panel answers the clicks after it once a file panel it opened had
    # run (input is dropped while one is open).
    before=$(panels)
    click_and_leave $load_or_save
    toggle_panel "FIFO without writer, after a click on \"Loading...\"" 1040 hidden
    toggle_panel "FIFO without writer, after a click on \"Loading...\"" 1235 shown
    [ "$(panels)" = "$before" ] || fail "FIFO without writer: \"Load\" was offered again while loading"
    "$wmdelete" "$win" || fail "FIFO without writer: close request"
    wait_exit "FIFO without writer: close" 0 "$exit_ms"
    no_read_errors "FIFO without writer: close"
fi

# --- the same, then SIGTERM ---
if start_app sigterm; then
    load_and_toggle "FIFO without writer" "$work/silent"
    kill -TERM "$apid"
    wait_exit "FIFO without writer: SIGTERM" 0 "$exit_ms"
    no_read_errors "FIFO without writer: SIGTERM"
fi

# --- a FIFO whose writer writes a recording later ---
awk 'BEGIN {
    printf "%#010x t %#010x\n", 5, 1
    print "0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000006 <NULL>"
    printf "%#010x\n", 21
    for (i = 0; i <= 20; i++)
        printf "f f f f f f f f 0x20202020 %f %f %f 0 0.600000 0.000000 0.000000 0.000000 0 t f 0x78\n",
               0.01 * i, (200 + 5 * i) / 1024, 523 / 1024
    print ""
}' >"$work/rec.txt"
mkfifo "$work/late"
if start_app late; then
    load_and_toggle "FIFO, writer later" "$work/late"
    timeout 10 sh -c 'cat "$1" >"$2"' sh "$work/rec.txt" "$work/late" || fail "FIFO, writer later: the write"
    save_when_loaded "FIFO, writer later" "$work/late-copy.txt" 1
    cmp -s "$work/rec.txt" "$work/late-copy.txt" ||
        fail "FIFO, writer later: the stroke saved differs from the one written"
    no_read_errors "FIFO, writer later"
    "$wmdelete" "$win" || fail "FIFO, writer later: close request"
    wait_exit "FIFO, writer later: close" 0 "$exit_ms"
fi

# --- a file at the limits, its numbers padded to 255 characters ---
# 4 strokes of 65,536 samples, each at one point.
timeout 120 awk 'BEGIN {
    tool = "0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000006 <NULL>"
    x = sprintf("%0255.6f", 0.1); zero = sprintf("%0255d", 0); half = sprintf("%0255.6f", 0.5)
    real0 = sprintf("%0255.6f", 0); hex = sprintf("%0245d", 0); hex2 = sprintf("%0250d", 0)
    printf "%#010x t %#010x\n", 5, 4
    for (s = 0; s < 4; s++) {
        print tool; printf "%#010x\n", 65536
        y = sprintf("%0255.6f", 0.2 + 0.1 * s)
        for (i = 0; i < 65536; i++)
            printf "f f f f f f f f 0x%s20202020 %0255.6f %s %s %s %s %s %s %s %s t f 0x%s078\n",
                   hex, 0.01 * i, x, y, zero, half, real0, real0, real0, zero, hex2
        print ""
    }
}' >"$work/padded.txt" || fail "padded file: not made within 120 s"
echo "padded file: $(stat -c %s "$work/padded.txt") bytes"
if start_app padded; then
    load_and_toggle "padded file, loading" "$work/padded.txt"
    save_when_loaded "padded file" "$work/padded-copy.txt" 4
    [ "$(grep -c "t f 0x78$" "$work/padded-copy.txt")" = 262144 ] ||
        fail "padded file: the copy saved does not hold 262144 samples"
    no_read_errors "padded file"
    "$wmdelete" "$win" || fail "padded file: close request"
    wait_exit "padded file: close" 0 "$exit_ms"
fi
# A close while the file is still being read (2.5 s or more): once
# "Loading..." stands where "Load" was.
load_place="1185 220 1255 242"
if start_app padded-close; then
    recording_on "padded file, close while reading"
    before=$(shown_in $load_place)
    echo "$work/padded.txt" >"$work/choice"
    click_and_leave $load_or_save
    wait_shown "padded file, close while reading" 5 != "$before" "no \"Loading...\"" $load_place
    "$wmdelete" "$win" || fail "padded file: close request while reading"
    wait_exit "padded file: close while reading" 0 "$exit_ms"
    no_read_errors "padded file: close while reading"
fi
rm -f "$work/padded.txt" "$work/padded-copy.txt"

[ "$failures" = 0 ] || { cat "$out.err" >&2; exit 1; }
echo "recorded-stroke loads off the frame loop: all checks passed"
