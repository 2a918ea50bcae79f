#!/usr/bin/env bash
# Renders the PNG sizes of the icons from their SVG sources into data/icons/png (committed, so
# a build needs no SVG renderer). Run after changing an SVG.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
mkdir -p png
render() {
  local name=$1; shift
  for size in "$@"; do
    rsvg-convert -w "$size" -h "$size" "$name.svg" -o "png/$name-$size.png"
  done
}
# Tray icons: the sizes panels ask for (22 and 44 are the scaled-up 11 and 22 of HiDPI panels).
render app 16 22 32 44
render appTransmitting 16 22 32 44
# Window and application icons: the hicolor theme's sizes.
render ORB 16 22 24 32 48 64 128 256
render ORBTransmitting 16 22 24 32 48 64 128 256
