#!/usr/bin/env bash
# Installs the Debian packages the viewer needs to build, run and test.
# Idempotent: returns at once when everything is present. As root it runs
# apt-get itself; otherwise it prints the exact command to run.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libglu1-mesa-dev libosmesa6-dev mesa-utils libx11-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev
  libmeshoptimizer-dev
  libgtest-dev googletest
  xvfb xauth xdotool x11-apps imagemagick
  locales
  libtinyobjloader-dev libassimp-dev
  python3-gi gir1.2-gtk-3.0
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root: apt-get update && ${cmd[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
"${cmd[@]}"
