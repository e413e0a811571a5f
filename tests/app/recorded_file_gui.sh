#!/usr/bin/env bash
# The file dialogs through Tk's real ones (wish, the only chooser on the
# program's PATH) on a private Xvfb, names typed with xdotool, each dialog
# found by its title. "Load Query " opens in the resource folder and takes a
# name typed without ".cyn" to mean that name with it; "Load Library" then
# opens in the folder of the query set chosen.
# "Save" and "Load" of recorded strokes: both dialogs open in the folder the
# program was started from, not in the stroke files' folders, and then in
# the folder of the last recorded-stroke file chosen. "Save" writes the name typed
# with ".txt" added, names the file written on standard output, and asks
# before it replaces that file: an existing bare1.txt gets the question,
# answering no leaves it as it was (the dialog shows again), yes replaces
# it; a name that exists only as typed gets no question. "Load" reads a name
# typed without ".txt" as the file with it, and a file typed with another
# extension as it is named. The program is started from a folder whose name
# holds characters that Tcl would take for syntax.
#
# usage: recorded_file_gui.sh QUILLMATE XSHOT WM_DELETE
set -u
# shellcheck source=app_gui_lib.sh
. "$(dirname "$0")/app_gui_lib.sh"
wish=$(command -v wish) || { echo "FAIL: Tk's wish is not installed" >&2; exit 1; }

# The program alone in a scratch layout (no data files: square stamps),
# with only wish to choose files with. It works in its resource folder; the
# dialogs start in $top, where it was started.
top="$work/it's a \$dir {x}"
folder="$top/build/stage/share/quillmate"
mkdir -p "$work/bin" "$top/build/stage/bin" "$folder"
ln -s "$wish" "$work/bin/wish"
cp "$program" "$top/build/stage/bin/quillmate"
out="$work/app.out"
(cd "$top" && PATH="$work/bin" exec "$top/build/stage/bin/quillmate") >"$out" 2>"$out.err" &
apid=$!
wait_for_canvas app || exit 1

# Waits for a window of the given title (a regular expression), focuses it
# and sends it keys; the typing goes to the dialog's file name field.
dialog() {  # name title [xdotool type TEXT] keys...
    local name=$1 title=$2 id
    shift 2
    id=$(timeout 10 xdotool search --sync --name "$title" | head -n1)
    [ -n "$id" ] || { fail "$name: no window '$title'"; return 1; }
    xdotool windowfocus --sync "$id" || fail "$name: focus"
    sleep 0.2
    if [ "$1" = type ]; then
        xdotool type --delay 20 "$2" || fail "$name: typing"
        shift 2
    fi
    [ $# -gt 0 ] && { xdotool key "$@" || fail "$name: keys"; }
    # The window goes once the dialog is answered.
    for _ in $(seq 50); do
        xdotool search --name "$title" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "$name: the window '$title' stays"
}

# Waits up to 5 s for the file's first line.
expect_header() {  # name file line
    for _ in $(seq 50); do
        [ "$(head -n1 "$2" 2>/dev/null)" = "$3" ] && return 0
        sleep 0.1
    done
    fail "$1: $2 begins '$(head -n1 "$2" 2>/dev/null)', not '$3'"
}

# With "Recording" off and no brush.
load_library="1072 394"
load_query="1072 421"

# Waits up to 5 s for a file to hold a line that contains `text`.
wait_for_text() {  # name file text
    for _ in $(seq 50); do
        grep -qF -- "$3" "$2" && return 0
        sleep 0.1
    done
    fail "$1: no line with '$3' in $2"
}

# The stroke files' dialogs: a query set in a folder of the resource folder,
# typed without ".cyn"; the library's dialog opens there, and a damaged file
# typed there is refused by its full path.
mkdir "$folder/sets"
printf '#\nGUI test queries\n#\nquillmate 5\n1\ngui\n1\nstroke 0\n2\n' >"$folder/sets/q.cyn"
printf '%s\n' "0 0 0.5 0.5 0.5 0 0 0" "1 0.01 0.52 0.5 0.5 0 0 0" >>"$folder/sets/q.cyn"
echo "not a stroke file" >"$folder/sets/bad.cyn"
click_and_leave $load_query
dialog "load query" '^Open Query Set$' type sets/q Return
wait_for_text "load query" "$out" "# strokes : 1   # samples : 2"
click_and_leave $load_library
dialog "load library" '^Open Library$' type bad Return
wait_for_text "load library" "$out.err" "library file $folder/sets/bad.cyn"

recording_on recording
drag_stroke 500
expect_stroke first 600 500
click_and_leave $load_or_save
dialog "save bare1" '^Save Recorded Strokes$' type bare1 Return
expect_header "save bare1" "$top/bare1.txt" "0x00000005 t 0x00000001"
[ -e "$top/bare1" ] && fail "save bare1: a file named as typed, without .txt"
ls "$folder" | grep -qv "^sets$" && fail "save bare1: written into the resource folder: $(ls "$folder")"
wait_for_line "$out" "Saved 1 recorded stroke to $top/bare1.txt"

# Saved again under the same name: the question comes; no shows the dialog
# again (cancelled here) and leaves the file as it was.
drag_stroke 700
expect_stroke second 600 700
click_and_leave $load_or_save
dialog "save bare1 again" '^Save Recorded Strokes$' type bare1 Return
dialog "answer no" '^Replace file\?$' Return
dialog "cancel" '^Save Recorded Strokes$' Escape
# The next dialog opens once the program is done with the one cancelled,
# which wrote nothing.
click_and_leave $load_or_save
timeout 10 xdotool search --sync --name '^Save Recorded Strokes$' >/dev/null ||
    fail "save bare1 once more: no window '^Save Recorded Strokes$'"
[ "$(head -n1 "$top/bare1.txt")" = "0x00000005 t 0x00000001" ] ||
    fail "not replaced unasked: $top/bare1.txt begins '$(head -n1 "$top/bare1.txt")'"
dialog "save bare1 once more" '^Save Recorded Strokes$' type bare1 Return
dialog "answer yes" '^Replace file\?$' Tab Return
expect_header "replaced when asked" "$top/bare1.txt" "0x00000005 t 0x00000002"
wait_for_line "$out" "Saved 2 recorded strokes to $top/bare1.txt"

# A name that exists as typed but not with .txt: no question.
echo keep >"$top/rec"
click_and_leave $load_or_save
dialog "save rec" '^Save Recorded Strokes$' type rec Return
expect_header "save rec" "$top/rec.txt" "0x00000005 t 0x00000002"
[ "$(cat "$top/rec")" = keep ] || fail "save rec: the file named as typed changed"

# Loads the file typed into the open dialog, clears the canvas and plays
# it back: both strokes appear.
load_and_play() {  # name typed
    forget_recorded "load $1"
    step xdotool key --window "$win" BackSpace
    click_and_leave $load_or_save
    dialog "load $1" '^Open Recorded Strokes$' type "$1" Return
    wait_loaded "load $1"
    click_and_leave $playback
    expect_stroke "$1 loaded, first" 600 500
    expect_stroke "$1 loaded, second" 600 700
}
# "bare1" typed, as saved: the dialog, which lists the files ending in
# .txt, opens bare1.txt.
load_and_play bare1
# A file with another extension, typed with it: read as named.
mv "$top/bare1.txt" "$top/rec1.strokes"
load_and_play rec1.strokes
grep -q "cannot open" "$out.err" && fail "load: $(grep "cannot open" "$out.err")"

# Saved into a folder of its own: "Load" then opens there.
mkdir "$top/sub"
click_and_leave $load_or_save
dialog "save sub/two" '^Save Recorded Strokes$' type sub/two Return
wait_for_line "$out" "Saved 2 recorded strokes to $top/sub/two.txt"
load_and_play two

"$wmdelete" "$win" || fail "close request"
wait_exit close 0
[ "$failures" = 0 ] || { cat "$out.err" >&2; exit 1; }
echo "recorded-stroke files through Tk's dialogs: all checks passed"
