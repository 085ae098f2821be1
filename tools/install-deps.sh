#!/usr/bin/env bash
# Installs what building, playing and testing the game needs (Debian 12 packages).
set -euo pipefail
"$(dirname "$0")/apt-install.sh" build-essential cmake pkg-config libncurses-dev libsdl2-dev libpulse-dev \
  libgtest-dev libgmock-dev libbenchmark-dev tmux
