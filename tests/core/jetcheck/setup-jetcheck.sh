#!/bin/bash
# Copies ../shared/tools/jetcheck into the build folder and installs its
# pinned mdb-reader there (npm ci from the committed package-lock.json; the
# npm cache makes later runs work offline). Runs once per lock file (stamp).
# usage: setup-jetcheck.sh SHARED_JETCHECK BUILD_COPY
# Exit status 0 ready, 1 failed, 77 skipped (../shared absent).
set -uo pipefail
src=$1 dst=$2
if [ ! -d "$src" ]; then echo "SKIPPED: $src is absent (../shared not here)"; exit 77; fi
mkdir -p "$dst"
cp -f "$src"/*.mjs "$src"/*.sh "$src"/package.json "$src"/package-lock.json "$dst"/
chmod +x "$dst"/*.sh
stamp="$dst/node_modules/.vorenta-stamp"
if [ -f "$stamp" ] && cmp -s "$stamp" "$dst/package-lock.json"; then echo "mdb-reader already installed"; exit 0; fi
cd "$dst" || exit 1
if ! npm ci --prefer-offline --no-audit --no-fund --loglevel=error; then
  echo "FAIL: npm ci could not install mdb-reader into $dst"; exit 1
fi
cp package-lock.json "$stamp"
echo "mdb-reader installed in $dst"
