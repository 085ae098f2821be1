#!/usr/bin/env bash
# Installs what is needed, builds the game and its tests, and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# The sound tests start a private sound server of their own.
tools/apt-install.sh pulseaudio pulseaudio-utils graphviz  # graphviz: the story picture check
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
