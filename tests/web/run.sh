#!/usr/bin/env bash
# Builds the web page and plays it in Debian's Chromium, Firefox ESR (headless, its sound
# through a private PulseAudio server) and WebKitGTK (MiniBrowser under Xvfb); installs what
# is missing. Screenshots and timings go to build-web/artifacts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${COOLDAD_WEB_BUILD:-$root/build-web}"
"$root/tools/web/build.sh" "$build"
"$root/tools/apt-install.sh" chromium python3 firefox-esr webkit2gtk-driver xvfb pulseaudio
# Node 20 and npm come with the machine; Debian's are the fallback.
command -v node >/dev/null || "$root/tools/apt-install.sh" nodejs
command -v npm >/dev/null || "$root/tools/apt-install.sh" npm
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
COOLDAD_WEB_BUILD="$build" node --test runtime.test.mjs game.test.mjs desktop.test.mjs phone.test.mjs \
  text_view.test.mjs firefox.test.mjs webkit.test.mjs endings.test.mjs
