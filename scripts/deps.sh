#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. A no-op when all are present.
#   deps.sh --training   also installs what retraining the score network needs
#                        (tools/score_model/train_score_net.py); the build and the tests do not.
#   deps.sh --fuzz       also installs clang with libFuzzer (scripts/fuzz-template.sh).
#   deps.sh --includes   also installs include-what-you-use (scripts/check-includes.sh).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libopencv-dev libeigen3-dev rapidjson-dev libboost-filesystem-dev libboost-date-time-dev
  libinih-dev libspdlog-dev libzbar-dev libzxing-dev libjpeg-dev
  libgtest-dev libbenchmark-dev
)
for option in "$@"; do
  case "$option" in
    --training) packages+=(python3-torch python3-numpy python3-pil) ;;
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --includes) packages+=(iwyu) ;;
    *) echo "deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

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
