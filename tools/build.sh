#!/usr/bin/env bash
# Configures (once) and builds the project into ./build, optimised: the
# targets named (e.g. quillmate, the program with its data files), or
# everything when none are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
for t in "$@"; do
    targets+=(--target "$t")
done
cmake --build build -j "$(nproc)" "${targets[@]}"
