#!/bin/bash
# Lists every include of storage/jet that runs up a layer: a file including
# one of a higher layer than its own, by the table of layers in
# storage/jet/README.md, or anything outside storage/jet but text/. Fails
# when it lists one, or when a file of storage/jet has no layer in the table.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src/storage/jet"

# "| 3 pages | `Pager`, `Header`, `DataPage` |" -> "Pager 3" ...
declare -A layer=()
while read -r number names; do
  for name in $names; do layer[$name]=$number; done
done < <(sed -n 's/^| \([0-9][0-9]*\) [^|]*|\(.*\)|$/\1 \2/p' README.md | tr -d '`,')
[ ${#layer[@]} -gt 0 ] || { echo "storage/jet/README.md has no table of layers" >&2; exit 1; }

faults=()
for file in *.h *.cpp; do
  unit=${file%.*}
  own=${layer[$unit]:-}
  if [ -z "$own" ]; then
    faults+=("storage/jet/$file: no layer in storage/jet/README.md")
    continue
  fi
  while IFS= read -r included; do
    case $included in
      storage/jet/*)
        target=${included#storage/jet/}
        target=${target%.*}
        theirs=${layer[$target]:-}
        if [ -z "$theirs" ]; then
          faults+=("storage/jet/$file ($own) includes $included, which has no layer")
        elif [ "$theirs" -gt "$own" ]; then
          faults+=("storage/jet/$file ($own) includes $included ($theirs)")
        fi
        ;;
      text/*) ;;
      *) faults+=("storage/jet/$file includes $included, outside the engine and text/") ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

if [ ${#faults[@]} -gt 0 ]; then
  echo "includes that run up a layer:" >&2
  printf '  %s\n' "${faults[@]}" >&2
  exit 1
fi
echo "no include of storage/jet runs up a layer"
