#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (root, or sudo).
set -euo pipefail
pkgs=(cmake ninja-build g++ ccache qt6-base-dev libgtest-dev libgmock-dev xvfb xauth libxcb1-dev telnet python3 libcap2-bin strace pkg-config libvterm-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
