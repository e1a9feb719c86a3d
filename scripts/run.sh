#!/bin/bash
# The run command: installs what is missing, builds the Windows program,
# makes a demo book "_.udb" beside it if there is none (printing its
# management password), and starts vorenta.exe under Wine: on the current
# display, or, without one, on a virtual display, saving a screenshot of the
# screen a few seconds after the start.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_ROOT:-$SRC/build}/win64
source "$SRC/scripts/stage.sh"

stage "install packages" "$SRC/scripts/install-deps.sh"
stage "win64 configure" cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64.cmake" \
  -DVORENTA_SHARED="${VORENTA_SHARED:-$SRC/../shared}" >/dev/null
stage "win64 build" cmake --build "$BUILD" -j"$(nproc)" --target vorenta udbtool

PROGRAM_DIR=$BUILD/app
BOOK=$PROGRAM_DIR/_.udb

# A display we can draw on, or none.
display_works() { [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; }
if display_works; then export WINE_SESSION_DISPLAY=$DISPLAY; else unset WINE_SESSION_DISPLAY; fi
source "$SRC/scripts/wine-session.sh"
stage "wine start" wine_session_start "$BUILD"

if [ -f "$BOOK" ]; then
  echo "==> using the book already there: $BOOK"
else
  # Letters and digits only (here hexadecimal): the login field accepts nothing else.
  PASSWORD=$(od -An -N5 -tx1 /dev/urandom | tr -d ' \n')
  "$BUILD/wine-run.sh" "$BUILD/tools/udbtool/udbtool.exe" create "Z:$BOOK" \
    --password "$PASSWORD"
  echo "==> made a demo book: $BOOK"
  echo "==> management password: $PASSWORD"
fi

if [ -n "${WINE_SESSION_DISPLAY:-}" ]; then
  echo "==> starting vorenta.exe on $DISPLAY (it lives in the notification area; ends with its exit commands)"
  "$BUILD/wine-run.sh" "$PROGRAM_DIR/vorenta.exe"
else
  SHOT=${VORENTA_SCREENSHOT:-$BUILD/vorenta-screen.png}
  echo "==> no display: starting vorenta.exe on a virtual display ($DISPLAY)"
  "$BUILD/wine-run.sh" "$PROGRAM_DIR/vorenta.exe" &
  PROGRAM=$!
  sleep "${VORENTA_SCREENSHOT_DELAY:-4}"
  import -display "$DISPLAY" -window root "$SHOT"
  echo "==> screenshot of the screen: $SHOT"
  # Nobody can use a virtual display: the session's end takes the program with it.
  wine_session_stop
  wait "$PROGRAM" 2>/dev/null || true
fi
