#!/usr/bin/env bash
# Installs what is needed, builds the game and starts it. JOBS caps the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/setup.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCOOLDAD_TESTS=OFF -DCOOLDAD_BENCH=OFF >/dev/null
cmake --build build --target cooldad
exec build/cooldad
