#!/bin/bash
# Checks that every C++ source of the repository is as clang-format (the
# committed .clang-format) writes it; lists the files that are not. Fix with:
# clang-format -i FILE...
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
bad=()
while IFS= read -r -d '' f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp')
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "every C++ source is formatted"
