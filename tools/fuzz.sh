#!/usr/bin/env bash
# Fuzzes one target of tests/fuzz with libFuzzer for a while, by hand.
#
#   tools/fuzz.sh NAME [SECONDS] [extra libFuzzer options]
#
# e.g. tools/fuzz.sh tfxset 600. Needs the build made by tools/build.sh with
# clang++ present (the program is build/fuzz/tests/fuzz/NAME_fuzzer). It
# starts from the committed regression corpus tests/fuzz/corpus/NAME but
# keeps what it finds in build/fuzz-work/NAME, so the committed corpus only
# changes by hand: copy a small input that found a fault (libFuzzer writes
# it as crash-*, timeout-* or oom-* in build/fuzz-work) into the corpus
# with a name that says what it found. The run's messages, less the
# readers' refusals of bad inputs (and the shape modeler's notes), go to
# build/fuzz-work/NAME.log; its last lines give the executions
# ("#N ... exec/s"). The messages may quote bytes of an input: the log is
# filtered as text whatever they hold.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: tools/fuzz.sh NAME [SECONDS] [libFuzzer options]}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
fuzzer=$root/build/fuzz/tests/fuzz/${name}_fuzzer
if [ ! -x "$fuzzer" ]; then
    echo "fuzz.sh: $fuzzer is not built (is clang++ installed? run tools/build.sh)" >&2
    exit 1
fi
work=$root/build/fuzz-work
mkdir -p "$work/$name"
cd "$work"
# Per target, the largest input (-max_len) and the time one input may take
# (-timeout). The sanitizers and libFuzzer's comparison tracing make the
# engine's path search hundreds of times slower than in the release build,
# so a target's cost grows with the samples its input holds. Each bound
# takes the largest seed in the committed corpus; each limit is about four
# times the slowest input of that size measured in this build with the
# machine busy (load 9 of 8 cores):
#  - cyn: 12 KB of sample rows (up to 766 samples, loaded and synthesised
#    as library and as query set, enriched or not): 17 s;
#  - recorded: 9 KB (the reader bounds the path a file may hold, and
#    playback paints a sample per pixel of it: four strokes of 64 canvas
#    widths, the most a file may hold, take 10 s with the machine half busy);
#  - tfxset: 16 KB (a shape whose length map leaves few points to place
#    bristles on): 0.3 s; the limit stays at 10 s.
# Without a -max_len, libFuzzer takes the largest file of the corpus, which
# grows from run to run in build/fuzz-work. -rss_limit_mb: at most 2 GB of
# memory. Options given on the command line come later and win.
case $name in
    cyn) limits=(-max_len=12288 -timeout=60) ;;
    recorded) limits=(-max_len=9216 -timeout=60) ;;
    tfxset) limits=(-max_len=16384 -timeout=10) ;;
    *) limits=(-timeout=10) ;;
esac
"$fuzzer" -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
    "$@" "$work/$name" "$root/tests/fuzz/corpus/$name" 2>&1 |
    grep -a -v -e '^Cannot read ' -e '^Modeler: ' -e '^read error on ' -e '^Malformed library file ' \
        -e '^The library file ' -e '^The query set file ' \
        > "$work/$name.log" || true
tail -n 25 "$work/$name.log"
