#!/bin/sh
# Draws the program's artwork with ImageMagick into OUTDIR: the address book
# (about picture, 300x296), the 716x56 banner with the book and the name, the
# 16x16 window icon and the 32x32 tray icon. The same inputs give the same
# bytes: no dates or other metadata go into the files.
set -eu
OUT=$1
mkdir -p "$OUT"
BOLD=${ARTWORK_BOLD_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf}
CJK=${ARTWORK_CJK_FONT:-/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
clean="-strip +set date:create +set date:modify"

# A red address book with an at-sign on its cover, on a transparent ground.
convert -size 300x296 xc:none \
  -fill '#00000030' -draw 'roundrectangle 62,30 266,284 16,16' \
  -fill '#f6f1e3' -stroke '#b5ab97' -strokewidth 2 -draw 'roundrectangle 60,18 258,272 14,14' \
  -stroke none -fill '#e9e1cc' -draw 'rectangle 246,30 256,262' \
  -fill '#f2c230' -draw 'roundrectangle 244,48 266,88 5,5' \
  -fill '#4caf50' -draw 'roundrectangle 244,104 266,144 5,5' \
  -fill '#2f7fd0' -draw 'roundrectangle 244,160 266,200 5,5' \
  -fill '#c62828' -stroke '#8e1414' -strokewidth 3 -draw 'roundrectangle 36,10 244,268 16,16' \
  -stroke none -fill '#9a1717' -draw 'roundrectangle 36,10 84,268 16,16' -draw 'rectangle 70,10 84,268' \
  -fill '#d9d9d9' -stroke '#7a7a7a' -strokewidth 2 \
  -draw 'circle 60,48 68,48' -draw 'circle 60,98 68,98' -draw 'circle 60,148 68,148' \
  -draw 'circle 60,198 68,198' -draw 'circle 60,240 68,240' \
  -stroke none -fill '#ffffff30' -draw 'roundrectangle 96,24 232,252 12,12' \
  -font "$BOLD" -pointsize 150 -fill white -stroke '#7a1010' -strokewidth 2 \
  -gravity center -annotate +20-6 '@' \
  $clean "$T/book.png"

# The about picture sits on the page's button-face grey.
convert "$T/book.png" -background '#f0f0f0' -flatten $clean "BMP3:$OUT/about.bmp"

# Icons: the book scaled down; the small one drawn from a sharper, larger scale.
convert "$T/book.png" -resize 32x32 -background none -gravity center -extent 32x32 \
  $clean "$OUT/tray32.ico"
convert "$T/book.png" -resize 16x16 -background none -gravity center -extent 16x16 \
  $clean "$OUT/window16.ico"

# The banner: a blue ground, the book and the program's name.
convert -size 56x716 gradient:'#1d4f91-#5b9be0' -rotate -90 \
  \( "$T/book.png" -resize 48x48 \) -geometry +8+4 -composite \
  -font "$BOLD" -pointsize 26 -fill white -gravity northwest -annotate +66+10 'Vorenta' \
  -font "$CJK" -pointsize 14 -fill '#e8f0ff' -annotate +208+22 '私人通讯录与帐号管理' \
  $clean "BMP3:$OUT/banner.bmp"
