#!/bin/bash
# udbtool create --password-stdin as a script drives it: the password and
# its confirmation on standard input, refusals with exit status 3 and no
# book, and nothing read past the two lines. Usage: create_cli_test.sh UDBTOOL
set -uo pipefail
udbtool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
stored_cipher() { "$udbtool" sql "$1" "SELECT 密码 FROM Pass" | tr -d '\n' | sed -E 's/.*"([0-9A-F]+)".*/\1/'; }

long120=$(printf 'a%.0s' $(seq 120))
# name | input | exit status | the password the book then holds ("" for no book)
while IFS='|' read -r name input status password; do
  book=$dir/$name.udb
  printf '%b' "$input" | "$udbtool" create "$book" --password-stdin >"$dir/out" 2>"$dir/err"
  check "$name: exit status" "$status" "$?"
  if [ -n "$password" ]; then
    check "$name: stored cipher" "$("$udbtool" encrypt "$password")" "$(stored_cipher "$book")"
  else
    check "$name: no book" "absent" "$([ -e "$book" ] && echo present || echo absent)"
  fi
done <<CASES
letters and digits|abc123\nabc123\n|0|abc123
CR LF line ends|Pw7\r\nPw7\r\n|0|Pw7
last line without its end|xyz\nxyz|0|xyz
120 characters|$long120\n$long120\n|0|$long120
121 characters|${long120}b\n${long120}b\n|3|
empty password|\n\n|3|
a blank|ab c\nab c\n|3|
punctuation|abc!\nabc!\n|3|
Chinese|密码\n密码\n|3|
the two differ|abc123\nabc124\n|3|
letter case differs|abc\nABC\n|3|
no confirmation|abc123\n|1|
no input at all||1|
CASES

# The prompts go to standard error; the output stays empty.
printf 'k1\nk1\n' | "$udbtool" create "$dir/prompts.udb" --password-stdin --prompt 'P1> ' \
  --prompt-again 'P2> ' >"$dir/out" 2>"$dir/err"
check "prompts on stderr" "P1> P2> " "$(cat "$dir/err")"
check "nothing on stdout" "" "$(cat "$dir/out")"

# A batch file that asks again reads on after us: the third line stays.
check "input past the two lines is left" "left over" "$({ "$udbtool" create "$dir/rest2.udb" --password-stdin 2>/dev/null; cat; } <<<$'q1\nq1\nleft over')"

# An existing book is refused before anything is asked, and left as it was.
before=$(sha256sum <"$dir/prompts.udb")
check "existing book: nothing read" "abc" "$({ "$udbtool" create "$dir/prompts.udb" --password-stdin 2>"$dir/err"; echo "status $?" >"$dir/status"; cat; } <<<'abc')"
check "existing book: exit status" "status 1" "$(cat "$dir/status")"
check "existing book: unchanged" "$before" "$(sha256sum <"$dir/prompts.udb")"
grep -q "already exists" "$dir/err"; check "existing book: says so" 0 $?

"$udbtool" create "$dir/both.udb" --password x --password-stdin </dev/null >/dev/null 2>&1
check "both ways of giving the password: exit 2" 2 $?
"$udbtool" create "$dir/none.udb" </dev/null >/dev/null 2>&1
check "no password at all: exit 2" 2 $?
exit $fail
