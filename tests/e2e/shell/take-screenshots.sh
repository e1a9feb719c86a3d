#!/bin/bash
# Screenshots for looking at the windows: the main window on each of its three
# tabs and the login window, from the real vorenta.exe with a new demo book.
# Usage: take-screenshots.sh BUILD_DIR OUT_DIR   (BUILD_DIR: a built win64 tree)
# The windows are hidden until a login; this test program's --show-window
# mode shows them from outside, as no user could before logging in.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
OUT=$2
SRC=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$OUT"
RUN=$(mktemp -d)
cp "$BUILD/app/vorenta.exe" "$RUN/"
source "$SRC/scripts/wine-session.sh"
wine_session_start "$BUILD"
W="$BUILD/wine-run.sh"
HELPER="$BUILD/tests/e2e/shell/shell_e2e_test.exe"
"$W" "$BUILD/tools/udbtool/udbtool.exe" create "Z:$RUN/_.udb" --password abc123
"$W" "$RUN/vorenta.exe" &
sleep 3
shot() { sleep 0.7; import -display "$DISPLAY" -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }
"$W" "$HELPER" --show-window TForm1 0 && shot main-records
"$W" "$HELPER" --show-window TForm1 1 && shot main-settings
"$W" "$HELPER" --show-window TForm1 2 && shot main-about
"$W" "$HELPER" --show-window TForm2 && shot login
wine_session_stop
rm -rf "$RUN"
