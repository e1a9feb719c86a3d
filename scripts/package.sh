#!/bin/bash
# The release command: installs what is missing, builds the Release programs
# for Windows and makes build/dist/vorenta-VERSION-win64.zip (the programs,
# Vorenta.ini, 新建账本.cmd, 使用说明.txt and SHA256SUMS), printing its name
# and SHA-256.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_ROOT:-$SRC/build}
source "$SRC/scripts/stage.sh"
source "$SRC/scripts/win64.sh"

stage "install packages" "$SRC/scripts/install-deps.sh"
stage "win64 configure" win64_configure "$BUILD/win64" >/dev/null
stage "win64 build" win64_build_programs "$BUILD/win64"
make_zip() {
  ZIP=$(/usr/bin/python3 "$SRC/scripts/make-release-zip.py" --out "$BUILD/dist" \
    --vorenta "$BUILD/win64/app/vorenta.exe" --udbtool "$BUILD/win64/tools/udbtool/udbtool.exe" \
    --strip x86_64-w64-mingw32-strip)
}
stage "zip" make_zip
echo "==> $ZIP"
sha256sum "$ZIP"
