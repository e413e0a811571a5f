#!/usr/bin/env bash
# Installs what is missing, builds the painting program with its data files
# (not the tests, fuzz programs and benchmarks), and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" quillmate
exec "$root/build/stage/bin/quillmate" "$@"
