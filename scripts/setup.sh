#!/usr/bin/env bash
# Installs the Debian packages the project needs (skipping those already present), then
# configures and builds. Usage: scripts/setup.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libcurl4-openssl-dev libproxy-dev libutf8proc-dev libsecret-1-dev
  qt6-base-dev libcli11-dev libcpp-httplib-dev libsqlite3-dev libsodium-dev libssl-dev
  libgtest-dev libgmock-dev openssl ccache curl ca-certificates tinyproxy python3 clang-format
  gnome-keyring dbus dbus-x11 xvfb xauth
  fonts-noto-cjk libqt6svg6 qt6-qpa-plugins
  scdoc desktop-file-utils appstream systemd dpkg-dev lintian librsvg2-bin bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--no-build" ] && exit 0

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build
