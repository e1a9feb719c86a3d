#!/bin/sh
# Creates a Wine prefix fit for the tests: fonts that Debian's Wine does not load
# by itself, real folders instead of links into $HOME, a Song face for 宋体 (its line
# height close to SimSun's, so captions laid out for it read right), and a
# virtual desktop (hiding a window in bare Xvfb costs two seconds).
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
W=/usr/lib/wine/wine64
$W wineboot --init
ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
for u in "$WINEPREFIX"/drive_c/users/*/; do
  for d in Desktop Documents Downloads Music Pictures Videos; do
    if [ -L "$u$d" ]; then rm "$u$d"; mkdir "$u$d"; fi
  done
done
for f in 宋体 新宋体 SimSun NSimSun; do
  $W reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /d 'AR PL UMing CN' /f >/dev/null
done
$W reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
$W reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null
# The server may already have ended on its own (it lingers only briefly after
# the last client); -k then fails, which is not a failure of the prefix.
/usr/lib/wine/wineserver -k || true
/usr/lib/wine/wineserver -w
