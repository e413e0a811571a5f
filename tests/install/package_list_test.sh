#!/usr/bin/env bash
# Proves tools/debian-packages.txt complete from the build itself, so that a
# package the build, the tests or the program need but the list forgets fails
# here rather than on a user's fresh machine (where install-deps.sh installs
# only the list, without Recommends).
#
# Every file that something needs must belong to a package that a fresh
# machine has (Essential or Priority "required"), to a listed package, or to
# a package that a listed one pulls in through Depends/Pre-Depends. The files
# looked at are:
#   - every system header the compiler read (its dependency files, *.d),
#   - every shared library a built program loads (ldd),
#   - Mesa's GLX library and software rasteriser, which libGL opens itself,
#   - every program the scripts, tests and the running program call.
#
# Usage: package_list_test.sh SOURCE_DIR BUILD_DIR [PACKAGE_LIST]
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
list=${3:-$src/tools/debian-packages.txt}

# Programs called by run.sh, test.sh, the build, the GUI tests and by the
# program itself (the Tk file chooser); the compiler is the one CMake found.
programs=(cmake ctest Xvfb xdotool wish awk)
while IFS='=' read -r key value; do
    case "$key" in
        CMAKE_CXX_COMPILER:*|CMAKE_C_COMPILER:*|CMAKE_MAKE_PROGRAM:*) programs+=("$value") ;;
    esac
done < "$build/CMakeCache.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# needed.txt: "<file> <what needs it>", one line a file.
{
    find "$build" -name '*.d' -path '*CMakeFiles*' -print0 |
        xargs -0 cat | tr ' \\' '\n\n' | grep '^/' | grep -v -e "^$src/" -e "^$build/" |
        sort -u | sed 's|$| (a header the build includes)|'
    find "$build" -type f -perm -u+x -print0 |
        while IFS= read -r -d '' exe; do
            [ "$(head -c 4 "$exe" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
            ldd "$exe" 2>/dev/null | grep -o '=> /[^ ]*' | sed "s|^=> ||; s|\$| (loaded by ${exe#"$build"/})|"
        done | sort -u -k1,1
    # Mesa's GLX library and software rasteriser are opened at run time by
    # libGL, so ldd does not see them; the GUI tests cannot draw without them.
    for lib in libGLX_mesa.so.0 dri/swrast_dri.so; do
        found=$(find /usr/lib /lib -path "*/$lib" -print -quit 2>/dev/null || true)
        echo "${found:-/nonexistent/$lib} (loaded by libGL for the GUI tests)"
    done
    for p in "${programs[@]}"; do
        if path=$(command -v "$p"); then
            echo "$path (the program $p)"
        else
            echo "/nonexistent/$p (the program $p, which is not installed)"
        fi
    done
} > "$work/needed.txt"

# owner.txt: "<path> <package>..." for every spelling of every needed file.
# dpkg registers files under the path the package ships them at, which with
# the merged /usr may differ from the path used (/lib vs /usr/lib) or sit
# behind symlinks, so each file is asked for as used, resolved, and with /usr
# added or taken away.
while read -r file _; do
    echo "$file"
    readlink -f "$file" 2>/dev/null || true
done < "$work/needed.txt" | sort -u > "$work/used.txt"
awk '{print} /^\/usr\// {print substr($0, 5)} /^\// && !/^\/usr\// {print "/usr" $0}' "$work/used.txt" |
    sort -u > "$work/paths.txt"
xargs -a "$work/paths.txt" -d '\n' dpkg -S 2>/dev/null |
    grep -v '^diversion by' |
    sed -E 's/^(.*): (\/.*)$/\2 \1/; s/,//g; s/:[a-z0-9]+( |$)/\1/g' > "$work/owner.txt" || true

# allowed.txt: what a fresh machine has plus the closure of the list.
grep -v -e '^#' -e '^[[:space:]]*$' "$list" | awk '{print $1}' > "$work/listed.txt"
{
    dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" {print $1}'
    xargs -a "$work/listed.txt" apt-cache depends --recurse --no-recommends --no-suggests \
        --no-conflicts --no-breaks --no-replaces --no-enhances 2>/dev/null |
        grep -v -e '^ ' -e '^<' | sed 's/:.*//'
    cat "$work/listed.txt"
} | sort -u > "$work/allowed.txt"

# One line "<file> <resolved file> <what needs it>" a needed file.
while read -r file why; do
    echo "$file $(readlink -f "$file" 2>/dev/null || echo "$file") $why"
done < "$work/needed.txt" > "$work/resolved.txt"

awk -v owners="$work/owner.txt" -v allowed="$work/allowed.txt" '
    BEGIN {
        while ((getline line < owners) > 0) {
            n = split(line, f, " ")
            for (i = 2; i <= n; i++) owner[f[1]] = owner[f[1]] " " f[i]
        }
        while ((getline line < allowed) > 0) ok[line] = 1
        bad = 0
    }
    function spellings(p, out) {
        out[p] = 1
        if (p ~ /^\/usr\//) out[substr(p, 5)] = 1; else out["/usr" p] = 1
    }
    {
        file = $1; real = $2
        why = $0; sub(/^[^ ]+ [^ ]+ /, "", why)
        delete s; spellings(file, s); spellings(real, s)
        pkgs = ""
        for (p in s) if (p in owner) pkgs = pkgs owner[p]
        if (pkgs == "") { print "no Debian package owns " file ", " why; bad = 1; next }
        n = split(pkgs, pk, " "); good = 0
        for (i = 1; i <= n; i++) if (pk[i] in ok) good = 1
        if (good) next
        bad = 1
        for (i = 1; i <= n; i++) if (!(pk[i] in told)) {
            told[pk[i]] = 1
            print "missing from tools/debian-packages.txt: " pk[i] ", needed for " file " " why
        }
    }
    END { exit bad }
' "$work/resolved.txt"
echo "every header, library and program the build needs comes from tools/debian-packages.txt"
