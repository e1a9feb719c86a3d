#!/bin/bash
# One book written by jet_write_books: the three readers must agree (the
# jetcheck tests' check-file.sh) and `udbtool check` must find no fault.
# usage: check-book.sh JETCHECK_DIR BOOKS_DIR NAME UDBTOOL CHECK_FILE_SH
# Exit status 0 pass, 1 fail, 77 skipped.
set -uo pipefail
jc=$1 books=$2 name=$3 udbtool=$4 checkfile=$5
line=$(grep -P "^\Q$name\E\t" "$books.list" 2>/dev/null)
if [ -z "$line" ]; then echo "SKIPPED: $name was not written (fixtures absent?)"; exit 77; fi
password=$(printf '%s' "$line" | cut -f2)
"$checkfile" "$jc" "$books/dumps" "$books/$name" "$password" "$udbtool" || exit $?
if ! "$udbtool" check "$books/$name" --db-password "$password"; then
  echo "FAIL: udbtool check found faults in $name"; exit 1
fi
