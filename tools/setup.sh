#!/usr/bin/env bash
# Everything that building, playing, testing and checking the game needs, by purpose, in one
# place: Debian 12 packages, and the browser tests' npm packages in tests/web.
#
#   tools/setup.sh PURPOSE...          installs what is missing (apt-get through sudo unless
#                                      root; npm ci in tests/web)
#   tools/setup.sh --check PURPOSE...  installs nothing: names what is missing and fails
#
# Purposes: play, test, tidy, fuzz, memcheck, page (the web page's build), browsers (the
# page's tests), package (tools/package.sh), package-check, dropout, and ci (all of them). The scripts that need one check it
# and say what to run; tools/play.sh and tools/test.sh install theirs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# One line per purpose; "@name" takes in another purpose's packages, "npm" the browser tests'
# node modules (with node and npm, Debian's where the machine has none).
declare -A needs=(
  [play]="build-essential cmake pkg-config libncurses-dev libsdl2-dev libpulse-dev"
  # graphviz: the story picture check.
  [test]="@play libgtest-dev libgmock-dev libbenchmark-dev tmux pulseaudio pulseaudio-utils graphviz"
  [tidy]="clang-tidy-14 emscripten cmake"
  [fuzz]="clang libclang-rt-14-dev cmake"
  [memcheck]="@play valgrind"
  [page]="emscripten cmake make"
  [browsers]="@page chromium python3 firefox-esr webkit2gtk-driver xvfb pulseaudio npm"
  [package]="@play @page dpkg-dev debhelper zip"
  [package-check]="@package git lintian desktop-file-utils appstream man-db xvfb xterm
                   libglib2.0-bin x11-apps netpbm chromium python3 npm"
  [dropout]="@test pulseaudio pulseaudio-utils pipewire-pulse wireplumber dbus"
)
needs[ci]="@test @tidy @fuzz @memcheck @browsers @package-check @dropout"

usage() {
  echo "usage: tools/setup.sh [--check] PURPOSE... (purposes: ${!needs[*]})" >&2
  exit 2
}
check=0
[ "${1:-}" = --check ] && { check=1; shift; }
(($#)) || usage

declare -A seen=()
packages=()
npm=0
add() {
  local item
  for item in $1; do
    [ -z "${seen[$item]:-}" ] || continue
    seen[$item]=1
    case "$item" in
      @*) [ -n "${needs[${item#@}]:-}" ] || usage; add "${needs[${item#@}]}" ;;
      npm) npm=1 ;;
      *) packages+=("$item") ;;
    esac
  done
}
for purpose in "$@"; do
  [ -n "${needs[$purpose]:-}" ] || usage
  add "@$purpose"
done
if ((npm)); then
  # Node and npm come with some machines; Debian's are the fallback.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
modules="$root/tests/web/node_modules/.package-lock.json"
stale_modules=0
if ((npm)) && { [ ! -e "$modules" ] || [ "$root/tests/web/package-lock.json" -nt "$modules" ]; }; then
  stale_modules=1
fi

if ((check)); then
  status=0
  if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (tools/setup.sh $* installs them)" >&2
    status=1
  fi
  if ((stale_modules)); then
    echo "missing: the browser tests' npm packages in tests/web (tools/setup.sh $* installs them)" >&2
    status=1
  fi
  exit "$status"
fi

((${#missing[@]} == 0)) || "$root/tools/apt-install.sh" "${missing[@]}"
if ((stale_modules)); then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
