#!/usr/bin/env bash
# build.sh <build-folder> [cmake options...]: configures (once) and builds the project.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel "${QUARN_JOBS:-$(nproc)}"
