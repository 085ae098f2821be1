#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over every source under src/ and the headers
# they include: the native build's from its compile commands, the web page's against
# emscripten's headers. Prints each finding and fails if there is one.
# Usage: tools/tidy.sh [build folder]; JOBS files at once. Needs tools/setup.sh tidy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-tidy}"
. "$root/tools/jobs.sh"
"$root/tools/setup.sh" --check tidy
# Configuring is enough: the compile commands and the generated version header.
cmake -S "$root" -B "$build" -DCOOLDAD_TESTS=OFF -DCOOLDAD_BENCH=OFF >/dev/null
log="$build/clang-tidy.log"
run-clang-tidy-14 -p "$build" -quiet -j "$JOBS" -header-filter="^$root/src/" "^$root/src/" \
  >"$log" 2>&1 || true
web_sysroot=/usr/share/emscripten/cache/sysroot/include
for source in "$root"/src/backends/web/*.cpp "$root"/src/web_main.cpp; do
  clang-tidy-14 -quiet -header-filter="^$root/src/" "$source" -- -std=c++20 -I"$root/src" \
    -D__EMSCRIPTEN__ -idirafter "$web_sysroot" >>"$log" 2>&1 || true
done
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' |
  sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(echo "$findings" | wc -l) findings (all of it in $log)"
  exit 1
fi
echo "clang-tidy: no findings"
