#!/usr/bin/env bash
# check-includes.sh [folder...]: lists the project headers that a source file of the folders
# (batch/ by default) includes without using, as include-what-you-use sees them, and fails when
# there are any. The public header quarncore.h includes every record header by design and is
# left out. Installs include-what-you-use when it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh" --includes
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(batch)
build="$here/build-iwyu"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQUARN_BUILD_TESTS=OFF \
  -DQUARN_BUILD_BENCH=OFF >/dev/null
sources=()
for f in "${folders[@]}"; do sources+=("$here/$f"/*.cpp); done
report=$(iwyu_tool -p "$build" -j "${QUARN_JOBS:-$(nproc)}" "${sources[@]}" -- -Xiwyu --no_fwd_decls 2>&1 || true)
unused=$(printf '%s\n' "$report" | awk -v top="$here/" '
  / should remove these lines:$/ { file = $1; on = 1; next }
  /^$/ || /^The full include-list/ { on = 0 }
  on && /^- #include "/ && file !~ /quarncore\.h$/ { sub(top, "", file); print file ": " $0 }')
if [ -n "$unused" ]; then
  echo "Project headers included but not used:"
  printf '%s\n' "$unused"
  exit 1
fi
echo "Every project header included in ${folders[*]} is used."
