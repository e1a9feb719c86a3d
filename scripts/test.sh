#!/bin/bash
# The whole test run: installs what is missing, builds both configurations and
# runs every test, natively and under Wine. Prints the time of each stage.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_ROOT:-$SRC/build}
JOBS=$(nproc)
source "$SRC/scripts/stage.sh"
source "$SRC/scripts/win64.sh"

stage "install packages" "$SRC/scripts/install-deps.sh"

# Every C++ source as clang-format writes it (.clang-format).
stage "format check" "$SRC/scripts/check-format.sh"

# No include of the engine runs up a layer (storage/jet/README.md's table).
stage "layer check" "$SRC/scripts/check-layers.sh"

# The portable core as clang compiles it: -Werror -pedantic-errors and the
# thread-safety analysis of the annotated locks (syntax and semantics only).
stage "clang check" "$SRC/scripts/check-clang.sh"

# Native: the portable core, udbtool and their tests, under ASan and UBSan.
stage "native configure" cmake -S "$SRC" -B "$BUILD/native" -DCMAKE_BUILD_TYPE=Debug \
  -DVORENTA_SANITIZE=ON -DVORENTA_SHARED="${VORENTA_SHARED:-$SRC/../shared}"
stage "native build" cmake --build "$BUILD/native" -j"$JOBS"
stage "native tests" ctest --test-dir "$BUILD/native" --output-on-failure -j"$JOBS"

# The tests whose threads share state, under ThreadSanitizer.
stage "thread sanitizer" "$SRC/scripts/tsan-tests.sh" "$BUILD/tsan"

# Fuzz: libFuzzer (native clang, ASan and UBSan) on open + dump of the Jet
# engine and, beside it, on each parser: replays the seed corpora, then
# fuzzes each target for a bounded time.
stage "fuzz" "$SRC/fuzz/run-fuzzers.sh" "$BUILD/fuzz" "${JET_FUZZ_SECONDS:-65}" \
  "${PARSER_FUZZ_SECONDS:-6}"

# Windows: everything, cross-compiled; tests run under Wine inside Xvfb.
stage "win64 configure" win64_configure "$BUILD/win64"
stage "win64 build" cmake --build "$BUILD/win64" -j"$JOBS"
source "$SRC/scripts/wine-session.sh"
stage "wine start" wine_session_start "$BUILD/win64"
stage "win64 tests" ctest --test-dir "$BUILD/win64" --output-on-failure -j"${CTEST_WINE_JOBS:-4}"
stage "wine stop" wine_session_stop

stage_summary
