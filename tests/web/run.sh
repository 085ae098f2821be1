#!/usr/bin/env bash
# Builds the web page and plays it in Debian's Chromium, Firefox ESR (headless, its sound
# through a private PulseAudio server) and WebKitGTK (MiniBrowser under Xvfb). Needs
# tools/setup.sh browsers. Screenshots and timings go to build-web/artifacts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${COOLDAD_WEB_BUILD:-$root/build-web}"
"$root/tools/setup.sh" --check browsers
"$root/tools/web/build.sh" "$build"
cd "$here"
COOLDAD_WEB_BUILD="$build" node --test runtime.test.mjs game.test.mjs desktop.test.mjs phone.test.mjs \
  text_view.test.mjs firefox.test.mjs webkit.test.mjs endings.test.mjs access.test.mjs \
  map.test.mjs
