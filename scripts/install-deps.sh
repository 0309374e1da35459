#!/usr/bin/env bash
# Installs the Debian packages velnorzui needs to build, run and test.
# Runs as root, or through sudo when it is available.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang clang-14 libclang-rt-14-dev
  libsdl2-dev libsdl2-image-dev libepoxy-dev libpng-dev libjpeg62-turbo-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev rapidjson-dev libcpp-httplib-dev libmicrohttpd-dev nghttp2-server
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev xvfb xauth xdotool xclip x11-utils imagemagick python3 python3-jsonschema openbox
  nginx-light desktop-file-utils
  fonts-comic-neue fonts-humor-sans fonts-dejavu-core fonts-wqy-microhei fonts-arabeyes
  libpango1.0-dev libcairo2-dev
  libvips-dev libvips-tools
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
