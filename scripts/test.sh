#!/usr/bin/env bash
# Builds and runs the tests, then builds and runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first error).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
jobs=${QUARN_JOBS:-$(nproc)}

"$here/scripts/build.sh" "$here/build" -DQUARN_SANITIZE=OFF
ctest --test-dir "$here/build" --output-on-failure --parallel "$jobs"

"$here/scripts/build.sh" "$here/build-asan" -DQUARN_SANITIZE=ON -DQUARN_BUILD_BENCH=OFF
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$here/build-asan" --output-on-failure --parallel "$jobs"
