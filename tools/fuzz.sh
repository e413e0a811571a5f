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
# -timeout: one input may take at most 10 s (a shape's layout is bounded
# well below that); -rss_limit_mb: at most 2 GB of memory.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$@" "$work/$name" "$root/tests/fuzz/corpus/$name" 2>&1 |
    grep -a -v -e '^Cannot read ' -e '^Modeler: ' -e '^read error on ' -e '^Malformed library file ' \
        -e '^The library file ' -e '^The query set file ' > "$work/$name.log" || true
tail -n 25 "$work/$name.log"
