#!/usr/bin/env bash
# Installs what is missing, builds, and starts the painting program.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
exec "$root/build/stage/bin/quillmate" "$@"
