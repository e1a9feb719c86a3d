#!/bin/bash
# bench/jet_read: a full dump of one large table by `udbtool dump`, by
# mdbtools' mdb-export and by the mdb-reader script, on the same file in one
# run; prints each one's time (best of RUNS) and the ratios.
#
# usage (through the wrapper CMake writes as build/native/bench/jet_read/jet_read):
#   jet_read [FILE [TABLE]]
# Without FILE it builds a book with one 100 000-row contact table "data"
# (tests/core/jet/SynthSamples.h, BigBook). Without TABLE it takes the table
# with the most rows. Exit status 1 when udbtool's dump and the mdb-reader
# script's differ, 77 when ../shared is absent. Environment: RUNS (default 3), BOOK_ROWS (rows of the
# built book, default 100000).
set -euo pipefail
udbtool=$1 synth=$2 jetcheck_src=$3 work=$4 setup=$5
shift 5
runs=${RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
if [ ! -d "$jetcheck_src" ]; then echo "SKIPPED: $jetcheck_src is absent (../shared not here)"; exit 77; fi

if [ $# -ge 1 ]; then
  file=$1 table=${2:-}
else
  book_rows=${BOOK_ROWS:-100000}
  file=$work/book-$book_rows.mdb table=data
  [ -f "$file" ] || "$synth" big "$book_rows" "$file"
fi
if [ -z "$table" ]; then
  best=-1
  while IFS= read -r t; do
    n=$(mdb-count "$file" "$t" 2>/dev/null || echo 0)
    if [ "$n" -gt "$best" ]; then best=$n table=$t; fi
  done < <(mdb-tables -1 "$file")
fi

"$setup" "$jetcheck_src" "$work/jetcheck" >/dev/null
cp "$here/dump-table.mjs" "$work/jetcheck/"

now() { date +%s.%N; }
best_of() {  # best_of OUTFILE COMMAND... -> seconds of the fastest run
  local out=$1 best="" t0 t1 d
  shift
  for _ in $(seq "$runs"); do
    t0=$(now)
    "$@" >"$out"
    t1=$(now)
    d=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$d < $best" | bc -l)" = 1 ]; then best=$d; fi
  done
  echo "$best"
}

rows=$(mdb-count "$file" "$table")
echo "file: $file ($(stat -c %s "$file") bytes), table: $table, $rows rows, best of $runs runs"
t_ours=$(best_of "$work/udbtool.json" "$udbtool" dump "$file" --table "$table" --db-password "${DB_PASSWORD:-}")
t_export=$(best_of "$work/mdb-export.csv" mdb-export "$file" "$table")
t_reader=$(best_of "$work/mdb-reader.json" node "$work/jetcheck/dump-table.mjs" "$file" "$table")
same="identical" status=0
cmp -s "$work/udbtool.json" "$work/mdb-reader.json" || same="DIFFERENT (see $work)" status=1
printf '  %-22s %8.3f s\n' "udbtool dump" "$t_ours" "mdb-export (mdbtools)" "$t_export" \
  "mdb-reader script" "$t_reader"
printf 'ratios: mdb-export / udbtool = %.2f, mdb-reader / udbtool = %.2f\n' \
  "$(echo "$t_export / $t_ours" | bc -l)" "$(echo "$t_reader / $t_ours" | bc -l)"
echo "udbtool's dump and the mdb-reader script's dump: $same"
exit $status
