#!/usr/bin/env bash
# Installs the Debian packages a mode needs, checking with dpkg first, so that a second run
# does not touch apt at all.
#   tools/setup.sh        building and running the program: compiler, libraries, fonts
#   tools/setup.sh test   and what the tests and lint need: GoogleTest, Google Benchmark,
#                         the readers we check our files with, the shells the completions are
#                         for, a headless browser for the page, clang-format and clang-tidy,
#                         ccache, and dpkg-dev for the Debian package
# MAVELO_FUZZ=1 adds clang and its libFuzzer runtime.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  tzdata libicu-dev libcli11-dev libxxhash-dev libsimdjson-dev nlohmann-json3-dev liburiparser-dev
  libcairo2-dev libpango1.0-dev libpng-dev zlib1g-dev libcpp-httplib-dev
  fonts-inter fonts-quicksand fonts-noto-color-emoji fonts-noto-core fonts-noto-cjk
  fonts-material-design-icons-iconfont
)
case "${1:-main}" in
  main) ;;
  test)
    packages+=(
      git libgtest-dev libgmock-dev libbenchmark-dev ccache
      unicode-data bzip2 nodejs time python3-jsonschema python3-yaml pngcheck librsvg2-bin libxml2-utils
      curl groff-base man-db bash zsh fish dpkg-dev file
      clang-format clang-tidy
      chromium chromium-driver python3-selenium
    )
    ;;
  *)
    echo "usage: tools/setup.sh [main|test]" >&2
    exit 64
    ;;
esac
if [[ "${MAVELO_FUZZ:-0}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
