#!/usr/bin/env bash
# Builds the release artefacts (tools/package.sh) from two clones of HEAD at once, compares
# their bytes, and checks the first build as a player's machine and a packager see it: the
# web zip unzipped and played offline; lintian, the desktop entry and the AppStream metadata;
# then a real install with apt-get, the installed game, its menu entry under Xvfb, the man
# page, and a removal that leaves nothing behind. The first build's zip holds the tree's own
# web build (build-web, as the browser tests left it) when the tree has no change git does not
# have; otherwise each clone builds its page. Needs root (or sudo) for the install and
# tools/setup.sh package-check. JOBS is shared by the two builds. Prints each step's time at the
# end; fails if any did. The artefacts and the menu launch's screenshot (menu-launch.png) are
# in build-package/.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-package"
clones="$root/build-package-clones"
. "$root/tools/jobs.sh"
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

checkers_installed() { "$root/tools/setup.sh" --check package-check; }
# Two clones of HEAD, each built by its own tools/package.sh, at the same time; the first
# becomes build-package/.
build_artefacts_twice() {
  local c status=0 pids=() web_first=()
  rm -rf "$clones" "$build"
  if [ -z "$(git -C "$root" status --porcelain)" ]; then
    "$root/tools/web/build.sh" "$root/build-web" >/dev/null || return 1
    web_first=(--web-build "$root/build-web")
  fi
  for c in one two; do
    git clone -q "$root" "$clones/$c" || return 1
  done
  (unset SOURCE_DATE_EPOCH; export JOBS=$(((JOBS + 1) / 2))
    "$clones/one/tools/package.sh" "${web_first[@]}" >"$clones/one.log" 2>&1) &
  pids+=($!)
  (unset SOURCE_DATE_EPOCH; export JOBS=$(((JOBS + 1) / 2))
    "$clones/two/tools/package.sh" >"$clones/two.log" 2>&1) &
  pids+=($!)
  for c in one two; do
    wait "${pids[0]}" || { echo "the build in clone $c failed:"; tail -n 20 "$clones/$c.log"; status=1; }
    pids=("${pids[@]:1}")
  done
  ((status == 0)) || return 1
  mv "$clones/one/build-package" "$build"
  web_built=${web_first[1]:-$clones/one/build-web}
  echo "files in the package:"
  dpkg-deb -c "$build"/cooldad_*.deb | awk '$1 !~ /^d/ { print "  " substr($6, 2) }'
  echo "Depends: $(dpkg-deb -f "$build"/cooldad_*.deb Depends)"
}
quietly() {  # runs apt-get or dpkg with its progress in a log, shown only if it fails
  "$@" >"$build/apt.log" 2>&1 || { cat "$build/apt.log"; return 1; }
}
built_with_debian_flags_only_the_game() {  # dpkg-buildflags' -O2 and no -O3; no tools linked
  local log="$build/dpkg-buildpackage.log" linked
  linked=$(sed -n 's/.*Linking CXX executable //p' "$log")
  echo "compiled with: $(grep -m 1 -o -- ' -g -O2 .*-D_FORTIFY_SOURCE=2' "$log")"
  echo "executables linked: $linked"
  grep -q -- ' -O2 ' "$log" || { echo "no -O2 from dpkg-buildflags"; return 1; }
  ! grep -q -- '-O3' "$log" || { echo "-O3 was added:"; grep -m 1 -- '-O3' "$log"; return 1; }
  [ "$linked" = cooldad ]
}
web_zip_holds_the_folder_build() {  # every file of the page's folder build, and the single file
  local listing want got
  listing=$(cmake -E tar tf "$(ls "$build"/cooldad-*-web.zip)") || return 1
  want=$( (cd "$web_built" && find web -type f && echo single/cooldad.html) | LC_ALL=C sort)
  got=$(sed -n 's|^[^/]*/||p' <<<"$listing" | grep -v '/$' | LC_ALL=C sort)
  [ "$want" = "$got" ] && return 0
  echo "the zip holds:"; sed 's/^/  /' <<<"$got"
  echo "the folder build and the single file are:"; sed 's/^/  /' <<<"$want"
  return 1
}
web_zip_plays_offline() {
  (cd "$root/tests/web" &&
    COOLDAD_WEB_ZIP="$(ls "$build"/cooldad-*-web.zip)" node --test package_zip.test.mjs)
}
same_bytes_from_two_clones() {  # the two builds: every artefact the same
  local f status=0 second="$clones/two/build-package"
  for f in "$build"/*.deb "$build"/*.zip; do
    f=$(basename "$f")
    sha256sum "$build/$f" "$second/$f" | sed "s|$root/||"
    cmp "$build/$f" "$second/$f" || status=1
  done
  ((status)) || rm -rf "$clones"
  return "$status"
}
run_lintian() {
  lintian --pedantic --display-info --show-overrides --fail-on error,warning \
    "$build"/cooldad_*.changes
}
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
# The installed desktop entry opened as a desktop opens it (gio launch, in xterm at 80x24 under
# Xvfb): the game runs there with --wait-for-size and waits; a screenshot shows what it shows.
# Keys typed into its terminal (TIOCSTI, as root may): x leaves it waiting, where a failure
# screen would have ended, and q ends it and closes the window.
menu_launch_waits() {
  local shot="$build/menu-launch.png" number="$build/xvfb.display" xvfb game="" size i status=0
  rm -f "$number"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$number" 2>"$build/xvfb.log" &
  xvfb=$!
  for i in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  local display=":$(cat "$number")"
  # GLib opens a terminal entry in the first terminal of its list that PATH holds: xterm alone
  # here, whichever others the machine has.
  local terminals="$build/terminals"
  mkdir -p "$terminals" && ln -sf "$(command -v xterm)" "$terminals/xterm"
  DISPLAY=$display SDL_AUDIODRIVER=dummy PATH="$terminals:/usr/games" \
    "$(command -v gio)" launch /usr/share/applications/cooldad.desktop ||
    status=1
  # The game started on this display, by its command line and environment.
  for i in $(seq 100); do
    game=$(for p in /proc/[0-9]*; do
      [ "$(tr '\0' ' ' 2>/dev/null <"$p/cmdline")" = "cooldad --wait-for-size " ] &&
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "DISPLAY=$display" &&
        echo "${p#/proc/}"
    done | head -n 1)
    [ -n "$game" ] && break
    sleep 0.1
  done
  if [ -z "$game" ]; then
    echo "no 'cooldad --wait-for-size' started on $display"; status=1
  else
    local window
    window=$(awk '/^PPid:/ { print $2 }' "/proc/$game/status")
    size=$(stty -F "/proc/$game/fd/0" size 2>&1)
    echo "the game's terminal is $size (rows columns), in $(tr '\0' ' ' <"/proc/$window/cmdline")"
    [ "$size" = "24 80" ] || status=1
    sleep 2  # the size request's wait, then the message drawn
    DISPLAY=$display xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shot" &&
      echo "screenshot: $shot"
    type_into() {
      python3 -c 'import fcntl, os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCSTI, sys.argv[2].encode())' "/proc/$game/fd/0" "$1"
    }
    type_into x
    sleep 1
    kill -0 "$game" 2>/dev/null || { echo "x ended the game: it was not waiting"; status=1; }
    type_into q 2>/dev/null
    for i in $(seq 50); do kill -0 "$window" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$window" 2>/dev/null; then
      echo "q did not end the game and close its window"; status=1
      kill "$game" 2>/dev/null
    fi
  fi
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null
  return "$status"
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
step "the checkers are installed" checkers_installed || report
step "the package and the web zip built from two clones" build_artefacts_twice || report
deb=$(ls "$build"/cooldad_*.deb)
step "the same bytes from the two clones" same_bytes_from_two_clones
step "dpkg-buildflags' flags only, the game only" built_with_debian_flags_only_the_game
step "web zip holds the folder build and the single file" web_zip_holds_the_folder_build
step "web zip served on 127.0.0.1 plays offline" web_zip_plays_offline
step "lintian --pedantic (no error, no warning)" run_lintian
step "unpack the package" unpack &&
  { step "desktop-file-validate" validate_desktop_entry
    step "appstreamcli validate --no-net" validate_metainfo; }
step "cooldad not installed before" not_installed_yet || report
if step "apt-get install ./cooldad_*.deb" install_package; then
  step "installed cooldad --version" installed_version
  step "installed cooldad --plain --fast plays a route" installed_plays_a_route
  step "menu entry: xterm at 80x24 waits, q quits" menu_launch_waits
  step "man cooldad renders" man_page_renders
  step "apt-get remove cooldad" remove_package && step "nothing of the package is left" nothing_left
fi
report
