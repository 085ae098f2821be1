#!/usr/bin/env bash
# The hardening checks for continuous integration, after the tests: every fuzz target for a
# bounded time (fuzz/run.sh, build-fuzz) and the memory check of a long playthrough
# (tools/memcheck.sh, build-hard). Runs both and exits non-zero if either fails.
#
#   fuzz/ci.sh [SECONDS_PER_FUZZ_TARGET]     (default 60)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
status=0

echo "== fuzzing, ${seconds} s per target"
"$root/fuzz/run.sh" "$seconds" || status=1

echo "== memory check"
"$root/tools/memcheck.sh" "$root/build-hard" || status=1

exit $status
