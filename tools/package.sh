#!/usr/bin/env bash
# Builds the release artefacts, installing what is missing:
#   build-package/cooldad_<version>_<arch>.deb   the Debian package (Release build, CPack)
#   build-package/cooldad-<version>-web.zip      the web build: web/ (page, script, wasm) and
#                                                single/cooldad.html (everything in one file)
# and prints where they are. Usage: tools/package.sh [--no-web]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-package"
web=1
for arg in "$@"; do
  case "$arg" in
    --no-web) web=0 ;;
    *) echo "usage: tools/package.sh [--no-web]" >&2; exit 2 ;;
  esac
done

"$root/tools/install-deps.sh"
# dpkg-shlibdeps computes the dependencies; CPack finds the binaries with file(1).
"$root/tools/apt-install.sh" dpkg-dev file

# Debian's hardening flags, all of them (stack protector, fortify, relro, bindnow, PIE), for the
# native build only. CMake takes them from the environment on the first configure, so the build
# folder starts afresh.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
rm -rf "$build"
CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  LDFLAGS="$(flags LDFLAGS)" \
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOOLDAD_TESTS=OFF -DCOOLDAD_BENCH=OFF \
  -DCOOLDAD_STRIP_FLAGS='--remove-section=.comment;--remove-section=.note' \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j8 >"$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }
(cd "$build" && cpack -G DEB >"$build.cpack.log" 2>&1) || { cat "$build.cpack.log"; exit 1; }
deb=$(ls "$build"/cooldad_*.deb)
echo "package: $deb ($(stat -c %s "$deb") bytes)"

if ((web)); then
  version=$(sed -n 's/^project(cooldad VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  "$root/tools/web/build.sh" "$root/build-web" >/dev/null
  stage="$build/web-zip/cooldad-$version-web"
  mkdir -p "$stage/web" "$stage/single"
  cp "$root"/build-web/web/{cooldad.html,cooldad.js,cooldad.wasm,favicon.ico} "$stage/web/"
  cp "$root/build-web/web-single/cooldad.html" "$stage/single/"
  zip="$build/cooldad-$version-web.zip"
  (cd "$build/web-zip" && cmake -E tar cf "$zip" --format=zip "cooldad-$version-web")
  echo "web build: $zip ($(stat -c %s "$zip") bytes)"
fi
