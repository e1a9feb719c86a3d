#!/bin/bash
# udbtool create / check / compact as a user runs them, with the exit
# statuses and messages of the error paths, and a damaged book that check
# must catch. Usage: book_cli_test.sh UDBTOOL [RUNNER...] (the runner first)
set -uo pipefail
tool=("$@")
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
contains() {  # contains NAME NEEDLE HAYSTACK
  case "$3" in *"$2"*) echo "ok   $1" ;; *) echo "FAIL $1: [$2] not in [$3]"; fail=1 ;; esac
}
run() { "${tool[@]}" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

run create book.udb --password 秘密 >/dev/null; check "create exits 0" 0 $?
check "Pass holds the cipher text of the password" "$(run encrypt 秘密)" \
  "$(run dump book.udb --table Pass | tr -d ' \n' | sed -E 's/.*"rows":\[\["([0-9A-F]+)"\]\].*/\1/')"
out=$(run check book.udb); check "check of a new book exits 0" 0 $?
contains "check says so" "no faults" "$out"
out=$(run check book.udb --db-password wrong); check "wrong database password exits 1" 1 $?
contains "wrong password message" "Not a valid password." "$out"
run create book.udb --password x >/dev/null; check "create over an existing file exits 1" 1 $?
run create other.udb >/dev/null; check "create without --password exits 2" 2 $?
run create own.udb --password x --db-password ownpw >/dev/null
run check own.udb --db-password ownpw >/dev/null; check "own database password opens" 0 $?
run check own.udb >/dev/null; check "the default password does not" 1 $?

run compact book.udb copy.udb >/dev/null; check "compact exits 0" 0 $?
check "compacted copy dumps the same" "$(run dump book.udb)" "$(run dump copy.udb)"
run check copy.udb >/dev/null; check "compacted copy is sound" 0 $?
out=$(run compact book.udb copy.udb); check "compact onto an existing file exits 1" 1 $?
contains "existing destination message" "already exists" "$out"
out=$(run compact missing.udb new.udb); check "compact of a missing file exits 1" 1 $?
check "no destination left behind" "no" "$([ -e new.udb ] && echo yes || echo no)"
# A book without a database password opens with the default one; its copy has none either.
run create open.udb --password x --db-password '' >/dev/null
run compact open.udb open-copy.udb >/dev/null; check "compact of a book without a password exits 0" 0 $?
run check open-copy.udb --db-password anything >/dev/null; check "its copy has no password" 0 $?
run compact own.udb own-copy.udb --db-password ownpw >/dev/null
out=$(run check own-copy.udb); check "a copy keeps its source's password" 1 $?
contains "the default password is refused" "Not a valid password." "$out"

# Damage: the row count in the definition of table data (TDEF page 15, offset 16).
cp book.udb damaged.udb
printf '\x07\x00\x00\x00' | dd of=damaged.udb bs=1 seek=$((15 * 4096 + 16)) conv=notrunc status=none
out=$(run check damaged.udb); check "check of a damaged book exits 1" 1 $?
contains "the fault is named" "table 'data': the definition counts 7 rows but 0 were found" "$out"
# A file that is not a database at all.
head -c 8192 /dev/zero > zero.udb
out=$(run check zero.udb); check "check of a foreign file exits 1" 1 $?
contains "foreign file message" "not a Jet 4" "$out"
exit $fail
