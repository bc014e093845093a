#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. A no-op when all are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libopencv-dev libeigen3-dev rapidjson-dev libboost-filesystem-dev libboost-date-time-dev
  libinih-dev libspdlog-dev libzbar-dev libzxing-dev
  libgtest-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
