#!/bin/bash
# Database passwords that the connection string must quote: each one makes a
# book with udbtool create, opens it with udbtool sql (through the program's
# data-access objects and their connection string), and the same password
# without its first character is refused.
# Usage: password_cli_test.sh [RUNNER] UDBTOOL (under Wine the runner merges
# stderr into stdout, so messages are read from both).
set -uo pipefail
tool=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
passwords=(" 'pw" "pw " "a;b=c" "{pw}" '"' ' "a""b" ' "=;'\" {}" "密码 ;'x ")
n=0
for pw in "${passwords[@]}"; do
  n=$((n + 1))
  book=$work/$n.udb
  "${tool[@]}" create "$book" --password m --db-password "$pw" >/dev/null 2>&1
  check "[$pw] create" 0 $?
  check "[$pw] sql opens the book" '        ["1D96FEDE825BAF27"]' \
    "$("${tool[@]}" sql "$book" --db-password "$pw" "select 密码 from Pass" 2>&1 | tr -d '\r' |
       grep '^        \[')"
  check "[$pw] without its first character" "udbtool sql: Not a valid password." \
    "$("${tool[@]}" sql "$book" --db-password "${pw:1}" "select 密码 from Pass" 2>&1 | tr -d '\r' |
       tail -n 1)"
done
exit $fail
