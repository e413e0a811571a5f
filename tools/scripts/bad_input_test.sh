#!/usr/bin/env bash
# Bad input to the data tools: each case must fail with a message on standard
# error and leave no output file behind; the library check must catch each
# kind of fault planted into a copy of the committed library.
# Usage: bad_input_test.sh MAKE_ENGLISH1 SVC_TO_CYN LIBRARY.cyn WORK_DIR
set -u
gen=$(realpath "$1") svc=$(realpath "$2") library=$(realpath "$3") work=$4
mkdir -p "$work" && cd "$work" || exit 1
failures=0

# expect_failure NAME OUTPUT COMMAND...: the command must exit non-zero, say
# something on standard error and not create OUTPUT; in a sanitizer build,
# a report is no such failure.
expect_failure() {
    local name=$1 out=$2
    shift 2
    rm -f "$out"
    if "$@" >/dev/null 2>err.txt; then
        echo "FAIL $name: succeeded"; failures=$((failures + 1)); return
    fi
    if grep -qE 'ERROR: [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|: runtime error: ' err.txt; then
        echo "FAIL $name: sanitizer report"; cat err.txt; failures=$((failures + 1))
    fi
    if [ ! -s err.txt ]; then
        echo "FAIL $name: no message on standard error"; failures=$((failures + 1))
    fi
    if [ -n "$out" ] && [ -e "$out" ]; then
        echo "FAIL $name: wrote $out"; failures=$((failures + 1))
    fi
}

good_row='4034 7509 354642400 1 1190 720 10852'
printf '2\n%s\n4040 7510 354642408 1 1190 720 10852\n' "$good_row" > good.svc
printf 'two\n%s\n' "$good_row" > count.svc
printf '1\n4034 7509 354642400 1 1190 720\n' > short-row.svc
printf '1\n4034 7509 354642400 2 1190 720 10852\n' > status.svc
printf '1\n4034 7509 nan 1 1190 720 10852\n' > nan.svc
printf '2\n%s\n90000000 7509 354642408 1 1190 720 10852\n' "$good_row" > huge.svc
# Angles beyond a turn or above upright: an altitude of 900 degrees.
printf '1\n4034 7509 354642400 1 1190 9000 10852\n' > angles.svc
for f in count short-row status nan huge angles; do
    expect_failure "svc $f" out.cyn "$svc" out.cyn --tablet good.svc "$f.svc"
done
printf '1\n4.034 7.509 3.546424 1 1190 720 0.5\n' > metric.svc
"$svc" out.cyn --metric metric.svc 2>/dev/null || { echo "FAIL svc: metric angles in tenths refused"; failures=$((failures + 1)); }
expect_failure "svc missing file" out.cyn "$svc" out.cyn no-such-file.svc
"$svc" out.cyn good.svc 2>/dev/null || { echo "FAIL svc: good input refused"; failures=$((failures + 1)); }

printf '  699  1JZ\n 2764 17MXUFTGRS\n' > truncated.jhf
expect_failure "font truncated" lib.cyn "$gen" --font truncated.jhf lib.cyn
expect_failure "font missing" lib.cyn "$gen" --font no-such-font.jhf lib.cyn

# plant FILE AWK-PROGRAM: a copy of the library changed by the program, which
# sees the stroke number in s and the sample index in $1 of sample lines.
plant() {
    awk -v OFS=' ' '
        /^stroke / { s = $2 }
        { '"$2"'; print }' "$library" > "$1"
}
plant nan.cyn          'if (s == 0 && NF == 8 && $1 == 5) $3 = "nan"'
plant zero-step.cyn    'if (s == 3 && NF == 8 && $1 == 1) $2 = "0.000000"'
plant off-canvas.cyn   'if (s == 7 && NF == 8 && $1 == 9) $3 = "1.200000"'
plant constant.cyn     'if (s == 2 && NF == 8 && $1 >= 10 && $1 <= 14) { $3 = 0.5 + $1 * 0.001; $4 = 0.5 }'
plant repeat.cyn       'if ((s == 4 || s == 5) && NF == 8 && $1 >= 20 && $1 <= 33) { $3 = 0.3 + $1 * 0.0013 + ($1 % 3) * 0.0004; $4 = 0.2 }'
head -c 100000 "$library" > truncated.cyn
# The same stroke twice: stroke 0 appended once more.
awk 'NR == 8 { print $1 + 1; next } { print }
     /^stroke 1$/ { copying = 0 } copying { extra = extra $0 "\n" } /^stroke 0$/ { copying = 1 }
     END { printf "stroke 999\n%s", extra }' "$library" > duplicate.cyn
[ "$(sed -n 8p "$library")" -gt 0 ] || { echo "FAIL: line 8 of the library is not its stroke count"; exit 1; }
for f in nan zero-step off-canvas constant repeat truncated duplicate; do
    expect_failure "check $f" "" "$gen" --check "$f.cyn"
done
"$gen" --check "$library" >/dev/null || { echo "FAIL check: committed library refused"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all bad-input cases handled"
exit $((failures > 0))
