#!/usr/bin/env bash
# Installs what is needed, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCOOLDAD_TESTS=OFF -DCOOLDAD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target cooldad
exec build/cooldad
