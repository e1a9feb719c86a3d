#!/bin/bash
# Checks that the engine's sources (storage/jet, storage/sql) are as
# clang-format (the committed .clang-format) writes them; lists the files that
# are not. Fix with: clang-format -i FILE...
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
bad=()
for f in storage/jet/*.h storage/jet/*.cpp storage/sql/*.h storage/sql/*.cpp; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "storage/jet and storage/sql are formatted"
