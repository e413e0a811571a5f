# Shared by the GUI test scripts: a scratch directory, a private Xvfb,
# failure counting and spaced input steps. Sourcing it makes `work`, and
# when the script ends kills the program under test ($apid) and the server
# ($xpid) and removes `work`.
#
# The programs' standard error goes to files in `work`. In a sanitizer
# build, a report in any of them fails the script, also where the program's
# exit code is not checked or a failing one is expected.

# A script's time limits are for the release build; a sanitizer build,
# several times slower, sets QM_TIME_SCALE to allow that many times as long.
scale=${QM_TIME_SCALE:-1}

failures=0
work=$(mktemp -d /tmp/qm_gui_XXXXXX)
xpid=
apid=

cleanup() {
    local status=$?
    [ -n "$apid" ] && kill "$apid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    wait 2>/dev/null
    local report
    for report in $(grep -rlIE 'ERROR: [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|: runtime error: ' "$work"); do
        echo "FAIL: sanitizer report in ${report#"$work"/}:" >&2
        cat "$report" >&2
        status=1
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Starts Xvfb, which picks a free display itself and writes its number to
# fd 3; sets xpid and DISPLAY. Extra arguments go to the server.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" &
    xpid=$!
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    unset GALLIUM_DRIVER  # llvmpipe, the fast software driver
}

# Input steps are spaced so that every one arrives in a frame of its own.
step() {
    "$@" || fail "input step failed: $*"
    sleep 0.1
}

# Waits up to 5 s for a file to hold a line matching a regular expression.
wait_for_line() {  # file regex
    for _ in $(seq 100); do
        grep -qx -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "no line '$2' in $1"
    return 1
}

# Waits for the program under test ($apid) to end, up to `limit` ms (5000
# when not given) from `start` (date +%s%3N; now when not given), prints
# how long it took, then checks its exit code, showing its standard error
# ($out.err) when the code is wrong.
wait_exit() {  # name expected-exit-code [limit [start]]
    local limit=${3:-5000} start=${4:-$(date +%s%3N)} code
    while kill -0 "$apid" 2>/dev/null && [ $(($(date +%s%3N) - start)) -lt "$limit" ]; do
        sleep 0.02
    done
    if kill -0 "$apid" 2>/dev/null; then
        fail "$1: still running $limit ms after the request"
        kill -9 "$apid"
    fi
    wait "$apid"
    code=$?
    apid=
    echo "$1: ended $(($(date +%s%3N) - start)) ms after the request"
    [ "$code" = "$2" ] || { fail "$1: exit code $code, expected $2"; cat "$out.err" >&2; }
}
