#!/bin/bash
# Jackcess, an independent writer of index keys, against the engine's keys.
#   jackcess-keys.sh written SHARED SOURCE WORK JET_INDEX_KEYS
#     Jackcess writes every character of the BMP and random texts of every
#     script into a book; the engine must encode each of its index entries
#     again byte for byte (jet_index_keys --verify).
#   jackcess-keys.sh reads SHARED SOURCE WORK BOOKS_DIR NAME...
#     Jackcess opens books the engine wrote and finds every row through each
#     of its indexes by its key, and reads each index whole.
# Exit status 0 pass, 1 fail, 77 skipped (no shared folder, books not written).
set -uo pipefail
mode=$1 shared=$2 src=$3 work=$4
shift 4
cp="$shared/tools/jackcess/jackcess-7a3433d.jar:/usr/share/java/commons-lang3.jar:/usr/share/java/commons-logging.jar"
# The jar comes with the shared folder, as the fixtures do: without that
# folder the test is skipped like theirs (under CI the configure refuses it).
[ -d "$shared" ] || { echo "SKIPPED: no shared folder at $shared"; exit 77; }
for f in "$shared/tools/jackcess/jackcess-7a3433d.jar" /usr/share/java/commons-lang3.jar \
         /usr/share/java/commons-logging.jar; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (scripts/install-deps.sh installs Java's)"; exit 1; }
done
mkdir -p "$work/classes"
javac -cp "$cp" -d "$work/classes" "$src/tools/collation/JackcessKeys.java" || exit 1
jackcess() { java -Djava.util.logging.config.file=/dev/null -cp "$work/classes:$cp" JackcessKeys "$@"; }

case $mode in
  written)
    lister=$1
    python3 "$src/tools/collation/generate.py" --corpus "$work/corpus.txt" || exit 1
    rm -f "$work/jackcess.mdb"
    jackcess write "$work/jackcess.mdb" "$work/corpus.txt" || exit 1
    "$lister" --verify "$work/jackcess.mdb"
    ;;
  reads)
    books=$1
    shift
    files=()
    for name in "$@"; do
      [ -f "$books/$name" ] || { echo "SKIPPED: $name was not written"; exit 77; }
      files+=("$books/$name")
    done
    jackcess check "${files[@]}"
    ;;
  *)
    echo "usage: jackcess-keys.sh written|reads ..."; exit 2
    ;;
esac
