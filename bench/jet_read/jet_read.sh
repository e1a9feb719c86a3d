#!/bin/bash
# bench/jet_read: a full dump of one large table by `udbtool dump`, by
# mdbtools' mdb-export and by the mdb-reader script, beside the floor of
# reading the file's bytes (`cat` from the page cache), on the same files in
# one run; prints each one's time (best of RUNS after a warm-up) and peak
# memory, and the ratios; udbtool also on one thread, for machines with
# one or two processors, its dump the same byte for byte.
#
# usage (through the wrapper CMake writes as build/native/bench/jet_read/jet_read):
#   jet_read [FILE [TABLE]]
# Without FILE it builds (once, kept in the build folder) books with one
# contact table "data" (tests/core/jet/SynthSamples.h, BigBook) of each size
# in BOOK_ROWS (default "100000 1000000"). Without TABLE it takes the table
# with the most rows. The mdb-reader script, slow and memory-hungry, runs on
# books of up to READER_ROWS rows (default 100000); there udbtool's dump must
# equal its dump byte for byte. Every book must pass `udbtool check` first. Exit status 1 when the two differ or a run
# fails, 77 when ../shared is absent. Environment: RUNS (default 3).
set -euo pipefail
udbtool=$1 synth=$2 jetcheck_src=$3 work=$4 setup=$5 best_run=$6
shift 6
runs=${RUNS:-3}
reader_rows=${READER_ROWS:-100000}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
if [ ! -d "$jetcheck_src" ]; then echo "SKIPPED: $jetcheck_src is absent (../shared not here)"; exit 77; fi
"$setup" "$jetcheck_src" "$work/jetcheck" >/dev/null
cp "$here/dump-table.mjs" "$work/jetcheck/"

# A benchmark of a damaged book times the engine's way through damage, not
# its work: every book must pass `udbtool check` first.
sound() { "$udbtool" check "$1" --db-password "${DB_PASSWORD:-}" >/dev/null 2>&1; }

books=() tables=()
if [ $# -ge 1 ]; then
  books=("$1") tables=("${2:-}")
else
  for n in ${BOOK_ROWS:-100000 1000000}; do
    file=$work/book-$n.mdb
    # A book kept from an older build that fails the check is made again.
    if [ ! -f "$file" ] || ! sound "$file"; then "$synth" big "$n" "$file"; fi
    books+=("$file") tables+=(data)
  done
fi
for file in "${books[@]}"; do
  if ! sound "$file"; then
    echo "jet_read: $file fails udbtool check:" >&2
    "$udbtool" check "$file" --db-password "${DB_PASSWORD:-}" >&2 || true
    exit 1
  fi
done

largest_table() {  # largest_table FILE -> the name of the table with the most rows
  local best=-1 name="" t n
  while IFS= read -r t; do
    n=$(mdb-count "$1" "$t" 2>/dev/null || echo 0)
    if [ "$n" -gt "$best" ]; then best=$n name=$t; fi
  done < <(mdb-tables -1 "$1")
  echo "$name"
}

# measure NAME OUT COMMAND... -> sets t_NAME (seconds) and m_NAME (KiB)
measure() {
  local name=$1 out=$2 figures
  shift 2
  figures=$("$best_run" "$runs" "$out" "$@")
  printf -v "t_$name" '%s' "${figures% *}"
  printf -v "m_$name" '%s' "${figures#* }"
}
ratio() { echo "$1 / $2" | bc -l; }
show() {  # show LABEL SECONDS KIB
  printf '  %-24s %9.3f s %9.1f MiB\n' "$1" "$2" "$(echo "$3 / 1024" | bc -l)"
}

status=0 first_rows="" first_mem=""
for i in "${!books[@]}"; do
  file=${books[$i]} table=${tables[$i]}
  [ -n "$table" ] || table=$(largest_table "$file")
  rows=$(mdb-count "$file" "$table")
  echo "file: $file ($(stat -c %s "$file") bytes), table: $table, $rows rows, best of $runs runs after a warm-up"
  measure cat /dev/null cat "$file"
  measure ours "$work/udbtool.json" "$udbtool" dump "$file" --table "$table" --db-password "${DB_PASSWORD:-}"
  measure one "$work/udbtool-1.json" "$udbtool" dump "$file" --table "$table" --threads 1 \
    --db-password "${DB_PASSWORD:-}"
  measure export "$work/mdb-export.csv" mdb-export "$file" "$table"
  show "cat (the floor)" "$t_cat" "$m_cat"
  show "udbtool dump" "$t_ours" "$m_ours"
  show "udbtool dump --threads 1" "$t_one" "$m_one"
  show "mdb-export (mdbtools)" "$t_export" "$m_export"
  line="ratios: mdb-export / udbtool = $(printf %.2f "$(ratio "$t_export" "$t_ours")") (goal >= 4)"
  line+=", udbtool / cat = $(printf %.1f "$(ratio "$t_ours" "$t_cat")") (goal <= 20)"
  line+="; one thread: mdb-export / udbtool = $(printf %.2f "$(ratio "$t_export" "$t_one")")"
  line+=", udbtool / cat = $(printf %.1f "$(ratio "$t_one" "$t_cat")")"
  cmp -s "$work/udbtool.json" "$work/udbtool-1.json" || { echo "udbtool's dumps on one and on several threads DIFFER (kept in $work)"; status=1; }
  if [ "$rows" -le "$reader_rows" ]; then
    measure reader "$work/mdb-reader.json" node "$work/jetcheck/dump-table.mjs" "$file" "$table"
    show "mdb-reader script" "$t_reader" "$m_reader"
    line+=", mdb-reader / udbtool = $(printf %.2f "$(ratio "$t_reader" "$t_ours")")"
    if cmp -s "$work/udbtool.json" "$work/mdb-reader.json"; then
      same="identical"
    else
      same="DIFFERENT (kept in $work)" status=1
    fi
  fi
  echo "$line"
  [ "$rows" -le "$reader_rows" ] && echo "udbtool's dump and the mdb-reader script's dump: $same"
  if [ -z "$first_rows" ]; then
    first_rows=$rows first_mem=$m_ours
  else
    printf 'memory: udbtool dump at %s rows / at %s rows = %.2f (goal <= 2)\n' "$rows" \
      "$first_rows" "$(ratio "$m_ours" "$first_mem")"
  fi
done
exit $status
