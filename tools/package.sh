#!/usr/bin/env bash
# Builds the release artefacts (tools/setup.sh package installs what that needs):
#   build-package/cooldad_<version>_<arch>.deb         the Debian package, built from the
#   build-package/cooldad-dbgsym_<version>_<arch>.deb  source package in debian/ by
#                                                      dpkg-buildpackage, and its debug symbols
#   build-package/cooldad-<version>-web.zip            the web build: web/ (the folder build,
#                                                      every file of it) and single/cooldad.html
# and prints where they are. Both are reproducible: SOURCE_DATE_EPOCH, unless it is set, is
# the date of the newest changelog entry.
#   tools/package.sh [--no-web | --web-build DIR]
# --web-build zips the page already built in DIR (by tools/web/build.sh DIR) instead of
# building it in build-web. JOBS caps the build's parallelism.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-package"
web=1
web_build="$root/build-web"
while (($#)); do
  case "$1" in
    --no-web) web=0; shift ;;
    --web-build) [ $# -ge 2 ] || set -- usage; web=2; web_build="$2"; shift 2 ;;
    *) echo "usage: tools/package.sh [--no-web | --web-build DIR]" >&2; exit 2 ;;
  esac
done
. "$root/tools/jobs.sh"
"$root/tools/setup.sh" --check package
version=$(cd "$root" && dpkg-parsechangelog -SVersion)
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(cd "$root" && dpkg-parsechangelog -STimestamp)}"

# dpkg-buildpackage builds in the source tree and writes the packages beside it: a copy of
# the tree's files (those git knows, as they are now) in a folder of the build's own.
rm -rf "$build"
source="$build/source/cooldad-$version"
mkdir -p "$source"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$source"
else
  (cd "$root" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$source"
fi
(cd "$source" && dpkg-buildpackage -us -uc -b -J"$JOBS") \
  >"$build/dpkg-buildpackage.log" 2>&1 || { tail -n 40 "$build/dpkg-buildpackage.log"; exit 1; }
mv "$build"/source/*.deb "$build"/source/*.changes "$build"/source/*.buildinfo "$build/"
rm -rf "$build/source"
for deb in "$build"/*.deb; do echo "package: $deb ($(stat -c %s "$deb") bytes)"; done

if ((web)); then
  ((web == 2)) || "$root/tools/web/build.sh" "$web_build" >/dev/null
  stage="$build/web-zip/cooldad-$version-web"
  mkdir -p "$stage/single"
  cp -r "$web_build/web" "$stage/web"
  cp "$web_build/web-single/cooldad.html" "$stage/single/"
  zip="$build/cooldad-$version-web.zip"
  # In name order, each dated SOURCE_DATE_EPOCH (zip keeps local times: those of UTC), with
  # no extra fields (they hold the access and change times).
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f "$zip"
  (cd "$build/web-zip" && find "cooldad-$version-web" -type f | LC_ALL=C sort |
    TZ=UTC zip -q -X -D "$zip" -@)
  echo "web build: $zip ($(stat -c %s "$zip") bytes)"
fi
