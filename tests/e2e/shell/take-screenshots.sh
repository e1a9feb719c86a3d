#!/bin/bash
# Screenshots for looking at the windows, from the real vorenta.exe with a new
# demo book: the login window as it opens and after a wrong password, then the
# main window after the login on each of its three tabs.
# Usage: take-screenshots.sh BUILD_DIR OUT_DIR   (BUILD_DIR: a built win64 tree)
# This test program's --enter-password and --show-window modes play the user.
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
shot login
"$W" "$HELPER" --enter-password wrong1 && shot login-wrong-password
"$W" "$HELPER" --enter-password abc123 && shot main-records
"$W" "$HELPER" --show-window TForm1 1 && shot main-settings
"$W" "$HELPER" --show-window TForm1 2 && shot main-about
wine_session_stop
rm -rf "$RUN"
