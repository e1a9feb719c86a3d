#!/bin/bash
# Dumps one Jet file with udbtool (both row orders), mdb-reader and mdbtools
# and compares the dumps (compare-ours.mjs).
#
# usage: check-file.sh JETCHECK_DIR OUT_DIR FILE PASSWORD UDBTOOL [RUNNER...]
#   JETCHECK_DIR  the build folder's copy of ../shared/tools/jetcheck (with
#                 node_modules); absent or without mdb-reader: skipped (77)
#   PASSWORD      the database password ("" for none)
#   RUNNER        e.g. wine-run.sh for udbtool.exe; its CR LF line ends are undone
# Exit status 0 pass, 1 fail, 77 skipped (printed as such).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jc=$1 out=$2 file=$3 password=$4
shift 4
tool=("$@")
if [ ! -f "$file" ]; then echo "SKIPPED: $file is absent (../shared not here)"; exit 77; fi
if [ ! -d "$jc/node_modules/mdb-reader" ]; then echo "SKIPPED: mdb-reader is not installed in $jc"; exit 77; fi
mkdir -p "$out"
name=$(basename "$file" .mdb)
fixcr() { if [ ${#tool[@]} -gt 1 ]; then tr -d '\r'; else cat; fi; }
"${tool[@]}" dump "$file" --db-password "$password" 2>"$out/$name.udbtool.err" | fixcr >"$out/$name.udbtool.json"
s1=${PIPESTATUS[0]}
"${tool[@]}" dump "$file" --db-password "$password" --order pages 2>>"$out/$name.udbtool.err" | fixcr >"$out/$name.udbtool-pages.json"
s2=${PIPESTATUS[0]}
if [ "$s1" != 0 ] || [ "$s2" != 0 ]; then
  echo "FAIL udbtool dump $name exited $s1/$s2: $(tr -d '\r' <"$out/$name.udbtool.err" | head -c 500)"
  exit 1
fi
if ! node "$jc/dump.mjs" "$file" "$password" >"$out/$name.mdb-reader.json" 2>"$out/$name.mdb-reader.err"; then
  echo "FAIL mdb-reader could not dump $name: $(head -c 500 "$out/$name.mdb-reader.err")"; exit 1
fi
mdbtools=()
if command -v mdb-export >/dev/null; then
  if "$jc/mdbtools-dump.sh" "$file" >"$out/$name.mdbtools.json" 2>"$out/$name.mdbtools.err"; then
    mdbtools=("$out/$name.mdbtools.json")
  else
    echo "note: mdbtools could not dump $name: $(head -c 300 "$out/$name.mdbtools.err")"
  fi
else
  echo "note: mdbtools is not installed; compared with mdb-reader only"
fi
node "$here/compare-ours.mjs" "$out/$name.udbtool.json" "$out/$name.udbtool-pages.json" \
  "$out/$name.mdb-reader.json" "${mdbtools[@]}"
