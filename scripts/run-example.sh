#!/usr/bin/env bash
# Builds (if needed) and runs the host program on the bundled example batch.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
"$here/scripts/build.sh" "$here/build" -DQUARN_SANITIZE=OFF >&2  # standard output: the paper records alone
"$here/build/bin/quarnhost" --template "$here/examples/template.json" --card-type 6 \
  --out "$here/build/example-out" --batch example "$here/examples/scans"
