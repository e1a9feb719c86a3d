# The Windows build as every script configures it: Release, cross-compiled
# with mingw-w64. Needs SRC (the repository) set.
win64_configure() {  # win64_configure BUILD_DIR
  cmake -S "$SRC" -B "$1" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64.cmake" \
    -DVORENTA_SHARED="${VORENTA_SHARED:-$SRC/../shared}"
}
# The two programs a user runs, and nothing else.
win64_build_programs() {  # win64_build_programs BUILD_DIR
  cmake --build "$1" -j"$(nproc)" --target vorenta udbtool
}
