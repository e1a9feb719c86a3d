#!/bin/bash
# bench/listing: the records tab over books of 100,000 and 1,000,000 records:
# the listing held one value per cell and as the query holds it, the real
# main window's listing, navigation, searches and filter, and a whole
# `udbtool dump` of the same book, each with its time and peak memory beside
# the book's size on disk; under Wine on a virtual display of its own.
# Prints the table. The books are made once into BUILD_DIR/bench/listing/books.
#
# usage: bench/listing/listing_bench.sh [BUILD_DIR] [--rows N[,N...]] [--runs R]
#   BUILD_DIR: a built win64 tree (default build/win64); builds the target.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$SRC/build/win64
if [ $# -ge 1 ] && [ "${1#--}" = "$1" ]; then BUILD=$(cd "$1" && pwd); shift; fi
cmake --build "$BUILD" -j8 --target listing_bench udbtool >/dev/null
unset WINE_SESSION_DISPLAY
source "$SRC/scripts/wine-session.sh"
wine_session_start "$BUILD"
"$BUILD/wine-run.sh" "$BUILD/bench/listing/listing_bench.exe" \
  "Z:$BUILD/tools/udbtool/udbtool.exe" --books "Z:$BUILD/bench/listing/books" "$@"
