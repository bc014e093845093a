#!/usr/bin/env bash
# fuzz-template.sh [SECONDS] [libFuzzer options...]: builds the libFuzzer target of the
# sheet-template reader with clang, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz,
# then fuzzes api_param_json for SECONDS (default 600), starting from the committed templates.
# New inputs collect in build-fuzz/corpus/template; a finding is written as crash-* or leak-* in
# the working folder and stops the run. Not part of the tests or of CI.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift

"$here/scripts/deps.sh" --fuzz
CC=clang CXX=clang++ "$here/scripts/build.sh" "$here/build-fuzz" -DQUARN_FUZZ=ON -DQUARN_SANITIZE=OFF \
  -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF

corpus="$here/build-fuzz/corpus/template"
seeds="$here/build-fuzz/seeds/template"
mkdir -p "$corpus" "$seeds"
git -C "$here" ls-files -z '*template*.json' | (cd "$here" && xargs -0 cp -t "$seeds")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# RapidJSON's parse stack does pointer arithmetic on a null pointer before its first allocation;
# that one report is suppressed by name (tests/fuzz/ubsan.supp), every other report stops the run.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$here/tests/fuzz/ubsan.supp"
exec "$here/build-fuzz/bin/fuzz_template" -max_total_time="$seconds" -rss_limit_mb=2048 "$@" "$corpus" "$seeds"
