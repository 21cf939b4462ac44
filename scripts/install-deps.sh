#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config dpkg-dev
    libfreetype-dev libfontconfig-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
