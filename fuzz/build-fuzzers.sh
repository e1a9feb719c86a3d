#!/bin/bash
# Configures the native clang fuzz build (libFuzzer, ASan + UBSan, the whole
# tree compiled for coverage) in BUILD_DIR and builds the TARGETs named.
#
# usage: fuzz/build-fuzzers.sh BUILD_DIR TARGET...
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" \
  cmake -S "$src" -B "$build" -DVORENTA_FUZZ=ON -DVORENTA_WERROR=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORENTA_SHARED="${VORENTA_SHARED:-$src/../shared}" >/dev/null
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target "$@"
