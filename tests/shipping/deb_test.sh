#!/usr/bin/env bash
# The Debian package cpack builds: its dependencies name the shared libraries (from
# dpkg-shlibdeps) and exactly the font packages of the renderer's font table; installed with
# apt-get on this machine, it runs as the installed tree does. It is removed again at the end.
# Needs root and apt-get: skipped (77) otherwise.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
if [[ $(id -u) != 0 ]] || ! command -v apt-get >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "skipped: installing a package needs root, apt-get and dpkg-shlibdeps"
  exit 77
fi
if dpkg-query -W -f='${Status}' mavelo-widgets 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a mavelo-widgets package is installed already, and this test would replace it"
  exit 77
fi
tmp=$(mktemp -d)
installed=0
cleanup() {
  if [[ $installed == 1 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq mavelo-widgets >/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
source "$source/tests/shipping/run_installed.sh"

(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >cpack.log 2>&1) || {
  cat "$tmp/cpack.log" >&2
  exit 1
}
deb=$(ls "$tmp"/package/mavelo-widgets_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libcairo2 libpango-1.0-0 libpng16-16 'libicu[0-9]' libsimdjson; do
  grep -Eq "(^|, )$library" <<<"$depends" || { echo "Depends lacks $library: $depends" >&2; exit 1; }
done
# The font packages: those the font table names, no more and no fewer.
table=$(grep -ho '"fonts-[a-z0-9-]*"' "$source/platform/render/Text.cpp" | tr -d '"' | sort -u)
listed=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep '^fonts-' | sort -u)
if [[ "$table" != "$listed" ]]; then
  echo "the package's fonts differ from the font table's:" >&2
  diff <(echo "$table") <(echo "$listed") >&2 || true
  exit 1
fi

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$tmp/apt.log" 2>&1 || {
  cat "$tmp/apt.log" >&2
  exit 1
}
installed=1
for file in /usr/bin/mavelo-widgets /usr/lib/mavelo-widgets/mavelo-widgets-http.so \
  /usr/share/man/man1/mavelo-widgets-play.1 /usr/share/bash-completion/completions/mavelo-widgets; do
  [[ -f "$file" ]] || { echo "the package did not install $file" >&2; exit 1; }
done
mkdir "$tmp/run" && cd "$tmp/run"
run_installed /usr/bin/mavelo-widgets "$source/examples"
echo "deb: $(basename "$deb") installs with apt-get and runs"
