#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the renderer need.
# Checks with dpkg first, so a second run does not touch apt at all.
# `tools/setup.sh test` adds what only the tests need: a headless browser for the page's test.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  tzdata libicu-dev libcli11-dev libxxhash-dev libsimdjson-dev nlohmann-json3-dev liburiparser-dev
  libcairo2-dev libpango1.0-dev libpng-dev zlib1g-dev libcpp-httplib-dev
  fonts-inter fonts-quicksand fonts-noto-color-emoji fonts-noto-core fonts-noto-cjk
  fonts-material-design-icons-iconfont
  unicode-data bzip2 nodejs time python3-jsonschema ccache pngcheck librsvg2-bin libxml2-utils
  clang-format clang-tidy
)
if [[ "${1:-}" == test ]]; then
  packages+=(chromium chromium-driver python3-selenium)
fi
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
