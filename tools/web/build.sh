#!/usr/bin/env bash
# Builds the web page with Debian's emscripten (tools/setup.sh page installs it):
#   build-web/web/         cooldad.html, cooldad.js, cooldad.wasm, favicon.ico
#   build-web/web-single/  cooldad.html, everything in one file
# Usage: tools/web/build.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-web}"
. "$root/tools/jobs.sh"
"$root/tools/setup.sh" --check page
# Emscripten's link step needs Debian's node modules (acorn and others).
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build"
for f in "$build"/web/{index.html,cooldad.html,cooldad.js,cooldad.wasm,favicon.ico,cooldad.webmanifest,icon-192.png,icon-512.png,sw.js} \
         "$build"/web-single/cooldad.html; do
  printf '%-24s %8d bytes, %8d gzipped\n' "${f#"$build"/}" \
    "$(stat -c %s "$f")" "$(gzip -9 -c "$f" | wc -c)"
done
