#!/usr/bin/env bash
# The desktop entry, the metainfo and the icons: the validators, then what they do not check.
# Usage: check-desktop-data.sh SOURCE_DIR
set -euo pipefail
data=$1/data
entry=$data/tessara.desktop
metainfo=$data/example.tessara.client.metainfo.xml
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

# The value of KEY in GROUP of the entry ("" when absent).
value() {
  awk -v group="[$1]" -v key="$2" '
    /^\[/ { inside = ($0 == group) }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$entry"
}

main="Desktop Entry"
# File managers hand paths over unquoted; a quoted %F reaches the program as one literal word.
[ "$(value "$main" Exec)" = "tessara %F" ] || fail "Exec is '$(value "$main" Exec)', not 'tessara %F'"
[ "$(value "$main" StartupWMClass)" = "tessara" ] || fail "StartupWMClass is not the program's name"
[ "$(value "$main" StartupNotify)" = "true" ] || fail "StartupNotify is not true"
[ "$(value "$main" Icon)" = "tessara" ] || fail "Icon is not tessara"
[ -n "$(value "$main" 'Name[ja]')" ] || fail "no Name[ja]"
[ -n "$(value "$main" 'Comment[ja]')" ] || fail "no Comment[ja]"
[ -n "$(value "$main" Categories)" ] || fail "no Categories"
# Listing inode/directory would make the program the system's folder opener.
grep -q '^MimeType=' "$entry" && fail "MimeType is set"
# Debian 12's validator rejects it.
grep -q '^SingleMainWindow=' "$entry" && fail "SingleMainWindow is set"

# Every listed action has its group with a command, and every group is listed.
IFS=';' read -r -a actions <<<"$(value "$main" Actions)"
for action in "${actions[@]}"; do
  [ -n "$action" ] || continue
  grep -qx "\[Desktop Action $action\]" "$entry" || fail "action $action has no group"
  [ -n "$(value "Desktop Action $action" Exec)" ] || fail "action $action has no Exec"
done
while read -r group; do
  [[ ";$(value "$main" Actions);" == *";$group;"* ]] || fail "group of action $group is not listed"
done < <(sed -n 's/^\[Desktop Action \(.*\)\]$/\1/p' "$entry")
names=$(grep '^Name\[ja\]=' "$entry" | cut -d= -f2-)
for text in "アプリを表示する" "ファイルをアップロード…"; do
  grep -qxF "$text" <<<"$names" || fail "no action named $text"
done

grep -qF '<launchable type="desktop-id">tessara.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch tessara.desktop"

# Icons: each PNG has the size its name says (width and height from the IHDR chunk).
png_size() { od -An -j16 -N8 -tu1 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
check_pngs() {
  local name=$1; shift
  [ -s "$data/icons/$name.svg" ] || fail "no $name.svg"
  for size in "$@"; do
    local file=$data/icons/png/$name-$size.png
    if [ ! -f "$file" ]; then fail "no $file"; continue; fi
    [ "$(png_size "$file")" = "${size}x${size}" ] || fail "$file is $(png_size "$file")"
  done
}
check_pngs app 16 22 32 44
check_pngs appTransmitting 16 22 32 44
check_pngs ORB 16 22 24 32 48 64 128 256
check_pngs ORBTransmitting 16 22 24 32 48 64 128 256

# The program carries every icon as a resource.
for file in "$data"/icons/*.svg "$data"/icons/png/*.png; do
  grep -qF "<file>${file#"$data/icons/"}</file>" "$data/icons/icons.qrc" ||
    fail "icons.qrc lacks ${file#"$data/icons/"}"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "desktop entry, metainfo and icons: all checks passed"
