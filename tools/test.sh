#!/usr/bin/env bash
# Installs what is needed (the sound tests start a private sound server of their own), builds
# the game and its tests, and runs the tests. JOBS caps the build's and the tests'
# parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/setup.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure
