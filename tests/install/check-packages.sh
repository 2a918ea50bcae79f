#!/usr/bin/env bash
# Builds the Debian packages from the build directory, checks their control fields and
# contents, runs lintian, and installs and purges them in a throwaway root.
# Usage: check-packages.sh BUILD_DIR WITH_DESKTOP(0|1) INSTALL_PREFIX
set -uo pipefail
build=$1 with_desktop=$2 prefix=$3
version=1.0.5.0
if [ "$prefix" != "/usr" ]; then
  echo "the build is configured for $prefix; packages need -DCMAKE_INSTALL_PREFIX=/usr: skipped"
  exit 77
fi
for tool in cpack dpkg-deb dpkg-shlibdeps lintian readelf; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; exit 1; }

# Package | files it must hold (one per line below).
declare -A contents=(
  [tessara-cli]="/usr/bin/tessara-cli
/usr/share/man/man1/tessara-cli.1.gz
/usr/share/bash-completion/completions/tessara-cli
/usr/lib/systemd/user/tessara-daemon.service
/usr/share/doc/tessara-cli/copyright
/usr/share/doc/tessara-cli/changelog.gz"
  [tessara-server]="/usr/bin/tessara-server
/usr/share/man/man1/tessara-server.1.gz
/lib/systemd/system/tessara-server.service
/usr/lib/sysusers.d/tessara-server.conf
/etc/tessara-server/tessara-server.conf
/usr/share/doc/tessara-server/copyright
/usr/share/doc/tessara-server/changelog.gz"
  [tessara]="/usr/bin/tessara
/usr/share/applications/tessara.desktop
/usr/share/metainfo/example.tessara.client.metainfo.xml
/usr/share/icons/hicolor/scalable/apps/tessara.svg
/usr/share/icons/hicolor/16x16/apps/tessara.png
/usr/share/icons/hicolor/22x22/apps/tessara.png
/usr/share/icons/hicolor/24x24/apps/tessara.png
/usr/share/icons/hicolor/32x32/apps/tessara.png
/usr/share/icons/hicolor/48x48/apps/tessara.png
/usr/share/icons/hicolor/64x64/apps/tessara.png
/usr/share/icons/hicolor/128x128/apps/tessara.png
/usr/share/icons/hicolor/256x256/apps/tessara.png
/usr/share/icons/hicolor/scalable/status/tessara-tray-symbolic.svg
/usr/share/icons/hicolor/scalable/status/tessara-tray-transmitting-symbolic.svg
/usr/share/man/man1/tessara.1.gz
/usr/share/doc/tessara/copyright
/usr/share/doc/tessara/changelog.gz"
)
packages=(tessara-cli tessara-server)
[ "$with_desktop" = 1 ] && packages=(tessara "${packages[@]}")

field() { dpkg-deb -f "$1" "$2"; }
debs=()
for package in "${packages[@]}"; do
  deb=$work/out/${package}_${version}_$(dpkg --print-architecture).deb
  if [ ! -f "$deb" ]; then fail "no $(basename "$deb")"; continue; fi
  debs+=("$deb")
  [ "$(field "$deb" Version)" = "$version" ] || fail "$package has version $(field "$deb" Version)"
  [ -n "$(field "$deb" Maintainer)" ] || fail "$package has no maintainer"
  [[ $(field "$deb" Depends) == *libc6* ]] || fail "$package: Depends not computed by dpkg-shlibdeps"
  listing=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's#^\.##')
  while read -r file; do
    grep -qxF "$file" <<<"$listing" || fail "$package lacks $file"
  done <<<"${contents[$package]}"
  # Stripped: no symbol table left in the programs.
  dpkg-deb -x "$deb" "$work/x-$package"
  for program in "$work/x-$package"/usr/bin/*; do
    readelf -S "$program" | grep -q '\.symtab' && fail "$package: $(basename "$program") is not stripped"
  done
done
if [ "$with_desktop" = 1 ]; then
  deb=$work/out/tessara_${version}_$(dpkg --print-architecture).deb
  for dep in qt6-qpa-plugins libqt6svg6; do
    [[ $(field "$deb" Depends) == *"$dep"* ]] || fail "tessara does not depend on $dep"
  done
  for rec in fonts-noto-cjk qt6-translations-l10n; do
    [[ $(field "$deb" Recommends) == *"$rec"* ]] || fail "tessara does not recommend $rec"
  done
fi
dpkg-deb -I "$work/out/tessara-server_${version}_$(dpkg --print-architecture).deb" conffiles |
  grep -qx /etc/tessara-server/tessara-server.conf || fail "the server's configuration is not a conffile"

# lintian: errors fail, warnings are shown.
lintian --allow-root --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

# Install and purge in a throwaway root. The maintainer scripts run outside a chroot with
# DPKG_ROOT set; the dependencies are the host's, so they are not checked there.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-not-root --force-depends "$@"; }
dpkg_root -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
for package in "${packages[@]}"; do
  while read -r file; do
    [ -e "$root$file" ] || fail "$file is not installed"
  done <<<"${contents[$package]}"
done
grep -q '^tessara-server:' "$root/etc/passwd" 2>/dev/null || fail "no system user tessara-server"
dpkg_root -P "${packages[@]}" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
# Left behind on purpose: the system user (Debian never removes one) and the directories
# the root began with.
left=$(cd "$root" && find . -mindepth 1 \( -path ./var/lib/dpkg -prune \) -o -print |
  grep -vxE '\./(etc|var|var/lib|etc/(passwd|group|shadow|gshadow|\.pwd\.lock)(-)?)')
[ -z "$left" ] || fail "left after purge: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages ${packages[*]}: built, checked, installed and purged"
