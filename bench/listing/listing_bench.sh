#!/bin/bash
# bench/listing: the records tab's listing, one navigation step, a search
# with few hits and one with many, and a category filter, in the real main
# window over a book of 100,000 records, beside a whole `udbtool dump` of the
# same book; under Wine on a virtual display of its own. Prints the table.
#
# usage: bench/listing/listing_bench.sh [BUILD_DIR] [--rows N] [--runs R]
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
  "Z:$BUILD/tools/udbtool/udbtool.exe" "$@"
