#!/usr/bin/env bash
# Plays one of the story's longest routes (tools/long_play.cpp: the timer back to the first
# question, then the big mistake's long tone sweep) on the simulated machine under valgrind
# memcheck; fails on any memory error or leak.
#
#   tools/memcheck.sh [BUILD_DIR]     (default build-hard; JOBS for the build)
# Needs tools/setup.sh memcheck.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/jobs.sh"
"$root/tools/setup.sh" --check memcheck
build=${1:-$root/build-hard}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target long_play
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --track-origins=yes "$build/long_play"
