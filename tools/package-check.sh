#!/usr/bin/env bash
# Builds the release artefacts (tools/package.sh) and checks the Debian package as a player's
# machine sees it: lintian, the desktop entry and the AppStream metadata, then a real install
# with apt-get, the installed game and man page, and a removal that leaves nothing behind.
# Needs root (or sudo) for the install. Prints each step's time at the end; fails if any did.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-package"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
route_end="THE Unnecessarily Hostile ending #3 END"

failed=()
timings=()
step() {  # step NAME COMMAND...: runs one check, records its time and whether it passed
  local name=$1 start end status=ok
  shift
  echo "== $name"
  start=$(date +%s%N)
  "$@" || status=FAILED
  end=$(date +%s%N)
  [ "$status" = ok ] || failed+=("$name")
  local ms=$(((end - start) / 1000000))
  timings+=("$(printf '%-48s %4d.%03d s  %s' "$name" $((ms / 1000)) $((ms % 1000)) "$status")")
  [ "$status" = ok ]
}
report() {
  echo "== step timings"
  printf '%s\n' "${timings[@]}"
  if ((${#failed[@]})); then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
  fi
  echo "all package checks passed"
}

install_checkers() { "$root/tools/apt-install.sh" lintian desktop-file-utils appstream man-db; }
build_artefacts() {
  "$root/tools/package.sh" || return 1
  echo "files in the package:"
  dpkg-deb -c "$build"/cooldad_*.deb | awk '$1 !~ /^d/ { print "  " substr($6, 2) }'
}
quietly() {  # runs apt-get or dpkg with its progress in a log, shown only if it fails
  "$@" >"$build/apt.log" 2>&1 || { cat "$build/apt.log"; return 1; }
}
web_zip_holds_both_pages() {
  local listing
  listing=$(cmake -E tar tf "$(ls "$build"/cooldad-*-web.zip)") || return 1
  for f in web/cooldad.html web/cooldad.js web/cooldad.wasm web/favicon.ico single/cooldad.html; do
    grep -q "/$f\$" <<<"$listing" || { echo "web zip lacks $f"; return 1; }
  done
}
run_lintian() { lintian --fail-on error --display-info "$deb"; }
unpack() { rm -rf "$build/unpacked" && dpkg-deb -x "$deb" "$build/unpacked"; }
validate_desktop_entry() {
  desktop-file-validate "$build"/unpacked/usr/share/applications/*.desktop
}
validate_metainfo() { appstreamcli validate --no-net "$build"/unpacked/usr/share/metainfo/*.xml; }

not_installed_yet() {
  if dpkg-query -W -f='${Status}\n' cooldad 2>/dev/null | grep -q 'installed'; then
    echo "cooldad is already installed here: remove it first (apt-get remove cooldad)"
    return 1
  fi
}
install_package() {
  (cd "$build" &&
    quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y ./cooldad_*.deb) &&
    dpkg-query -L cooldad >"$build/installed-files.txt"
}
installed_version() {
  local where out
  where=$(command -v cooldad)
  [ "$where" = /usr/games/cooldad ] || { echo "cooldad is at '$where'"; return 1; }
  out=$(cooldad --version) || return 1
  [ "$out" = "cooldad $(dpkg-deb -f "$deb" Version)" ] || { echo "--version said: $out"; return 1; }
}
installed_plays_a_route() {
  local out status=0
  out=$(printf 'a\nc\nb\n\n' | timeout 60 cooldad --plain --fast 2>&1) || status=$?
  grep -qF "$route_end" <<<"$out" && [ "$status" -eq 0 ] && return 0
  grep -qF "$route_end" <<<"$out" || echo "cooldad --plain --fast never wrote \"$route_end\""
  echo "cooldad --plain --fast ended with status $status; its last lines:"
  tail -n 5 <<<"$out"
  return 1
}
man_page_renders() {
  local where page
  if ! where=$(man -w cooldad); then
    grep -rs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/ &&
      echo "dpkg on this machine leaves man pages out (see the line above)"
    return 1
  fi
  [ "$where" = /usr/share/man/man6/cooldad.6.gz ] || { echo "man found $where"; return 1; }
  page=$(MANPAGER=cat MANWIDTH=80 man cooldad 2>&1) || return 1
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "HOW TO PLAY" "EXIT STATUS" ENVIRONMENT \
    ACCESSIBILITY FILES NOTES; do
    grep -q "^$heading\$" <<<"$page" || { echo "the man page has no $heading"; return 1; }
  done
  head -n 5 <<<"$page"
}
remove_package() { quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y cooldad; }
nothing_left() {
  local status left=0 path
  status=$(dpkg-query -W -f='${Status}' cooldad 2>/dev/null || true)
  case "$status" in
    "" | "unknown ok not-installed" | "deinstall ok not-installed" | "purge ok not-installed") ;;
    *) echo "dpkg still knows cooldad: $status"; left=1 ;;
  esac
  while read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then
      echo "left behind: $path"; left=1
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] &&
      ! dpkg-query -S "$path" >/dev/null 2>&1; then
      echo "left behind: empty directory $path"; left=1
    fi
  done <"$build/installed-files.txt"
  return "$left"
}

export PATH="$PATH:/usr/games"  # root's PATH lacks it; a player's has it
step "install the checkers" install_checkers || report
step "build the package and the web zip" build_artefacts || report
deb=$(ls "$build"/cooldad_*.deb)
step "web zip holds the folder and the single file" web_zip_holds_both_pages
step "lintian (no error)" run_lintian
step "unpack the package" unpack &&
  { step "desktop-file-validate" validate_desktop_entry
    step "appstreamcli validate --no-net" validate_metainfo; }
step "cooldad not installed before" not_installed_yet || report
if step "apt-get install ./cooldad_*.deb" install_package; then
  step "installed cooldad --version" installed_version
  step "installed cooldad --plain --fast plays a route" installed_plays_a_route
  step "man cooldad renders" man_page_renders
  step "apt-get remove cooldad" remove_package && step "nothing of the package is left" nothing_left
fi
report
