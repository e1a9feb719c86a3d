#!/bin/bash
# A compacted book written by jet_write_books holds its source's catalog and
# system tables (compare-catalog.mjs, through mdb-reader).
# usage: check-catalog.sh JETCHECK_DIR BOOKS_DIR SOURCE COPY UDBTOOL
# Exit status 0 pass, 1 fail, 77 skipped.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jc=$1 books=$2 source=$3 copy=$4 udbtool=$5
if [ ! -d "$jc/node_modules/mdb-reader" ]; then echo "SKIPPED: mdb-reader is not installed in $jc"; exit 77; fi
line=$(grep -P "^\Q$copy\E\t" "$books.list" 2>/dev/null)
if [ -z "$line" ]; then echo "SKIPPED: $copy was not written (fixtures absent?)"; exit 77; fi
password=$(printf '%s' "$line" | cut -f2)
node "$here/compare-catalog.mjs" "$jc" "$books/$source" "$books/$copy" "$password" "$udbtool"
