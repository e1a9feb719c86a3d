#!/bin/bash
# udbtool sql on a copy of a real book: a SELECT prints what dump prints for
# the same rows, values are bound (never statement text), errors exit 1.
# Usage: sql_cli_test.sh SHARED_FOLDER [RUNNER] UDBTOOL (under Wine the runner
# merges stderr into stdout, so messages are read from both).
set -uo pipefail
shared=$1
shift
tool=("$@")
fixture=$shared/fixtures/jet4/northwind-zh-CN.mdb
if [ ! -f "$fixture" ]; then echo "SKIPPED: shared Jet fixtures not found ($fixture)"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/book.mdb
cp "$fixture" "$book" && chmod u+w "$book"

fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
run() { "${tool[@]}" "$@" | tr -d '\r'; }
rows() { run "$@" | sed -n 's/^        \(\[.*\]\),\{0,1\}$/\1/p'; }

check "select * prints what dump prints" \
  "$(run dump "$book" --db-password "" --table Shippers)" \
  "$(run sql "$book" --db-password "" "select * from Shippers")"
# Text and memo columns go from their stored bytes into the document, as in
# the dump: every table of books with Chinese, compressed and long texts, and
# a condition that must decode a text column of every row it reads.
for name in northwind-zh-CN jackcess-testUnicodeCompV2003 jackcess-overflowTestV2000; do
  other=$work/$name.mdb
  cp "$shared/fixtures/jet4/$name.mdb" "$other" && chmod u+w "$other"
  while IFS= read -r table; do
    check "select * from $name's $table prints what dump prints" \
      "$(run dump "$other" --db-password "" --table "$table")" \
      "$(run sql "$other" --db-password "" "select * from [$table]")"
  done < <(run dump "$other" --db-password "" | sed -n 's/^      "name": "\(.*\)",$/\1/p')
done
check "a condition on a text column keeps the document" \
  "$(run dump "$book" --db-password "" --table Customers)" \
  "$(run sql "$book" --db-password "" \
     "select * from Customers where CompanyName is null or CompanyName is not null")"
check "named columns in the order named" '["(010) 65559831", 1]' \
  "$(rows sql "$book" --db-password "" "Select Phone, ShipperID from Shippers where ShipperID = ?" 1)"
check "LIKE with a bound pattern" '["谷类/麦片"]
["肉/家禽"]' "$(rows sql "$book" --db-password "" "select CategoryName from Categories where CategoryName like ?" "%/%")"
check "a quote in a value stays data" "" \
  "$(rows sql "$book" --db-password "" "select CompanyName from Shippers where CompanyName = ?" "x' or 'a'='a")"

"${tool[@]}" sql "$book" --db-password "" "select a from Shippers where ShipperID = ?" 1 2 >/dev/null 2>&1
check "more values than markers exits 1" 1 $?
"${tool[@]}" sql "$book" --db-password "" "select from Shippers" >"$work/err" 2>&1
check "syntax error exits 1" 1 $?
check "syntax error message" "udbtool sql: The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the punctuation is incorrect." "$(tr -d '\r' <"$work/err" | tail -n 1)"
"${tool[@]}" sql "$book" --db-password "" "select Nope from Shippers" >"$work/out" 2>"$work/err"
check "an unknown column exits 1" 1 $?
# Under Wine the runner merges both streams: the message may stand in out, rows may not.
check "an unknown column prints no rows" "" "$(tr -d '\r' <"$work/out" | grep -v '^udbtool sql: ')"
"${tool[@]}" sql "$book" --db-password "" "select * from Shippers where ShipperID = ?" >"$work/out" 2>&1
check "a missing value exits 1" 1 $?
check "a missing value is said" "udbtool sql: No value given for one or more required parameters." \
  "$(tr -d '\r' <"$work/out" | tail -n 1)"
"${tool[@]}" sql "$book" >/dev/null 2>&1
check "missing statement exits 2" 2 $?
locked=$work/locked.mdb
cp "$shared/fixtures/jet4/mdbreader-V2000_with-password.mdb" "$locked" && chmod u+w "$locked"
check "the right database password" '["One"]' \
  "$(rows sql "$locked" --db-password password "select Data from Table1 where ID = ?" 1)"
"${tool[@]}" sql "$locked" --db-password wrong "select * from Table1" >"$work/err" 2>&1
check "wrong database password exits 1" 1 $?
check "wrong password message" "udbtool sql: Not a valid password." "$(tr -d '\r' <"$work/err" | tail -n 1)"

# A table of fixed-length columns only takes a text column; its rows stay whole.
check "text column added to a table of fixed columns" "0 rows affected" \
  "$(run sql "$book" --db-password "" "ALTER TABLE OrderDetails ADD COLUMN 备注 TEXT(50)")"
check "the new column set in its old rows" "3 rows affected" \
  "$(run sql "$book" --db-password "" "UPDATE OrderDetails SET 备注 = ? WHERE OrderID = ?" $'\uFEFF中文' 10248)"
check "old values and a text that starts with U+FEFF read back" $'[10248, 17, 14, 12, 0, "\uFEFF中文"]' \
  "$(rows sql "$book" --db-password "" "select * from OrderDetails where OrderID = ?" 10248 | head -n 1)"
"${tool[@]}" check "$book" --db-password "" >/dev/null 2>&1
check "the altered book is sound" 0 $?

# A fixed-length text is filled with spaces to its width, and found without them.
typed=$work/types.mdb
cp "$shared/fixtures/jet4/linq2db-TestData.mdb" "$typed" && chmod u+w "$typed"
check "insert into a fixed-length text" "1 row affected" \
  "$(run sql "$typed" --db-password "" "insert into AllTypes (char20DataType) values (?)" abc)"
check "found by its text, read with the spaces" '["abc                 "]' \
  "$(rows sql "$typed" --db-password "" "select char20DataType from AllTypes where char20DataType = ?" abc)"

# Changes on a new book: every statement kind, then the engine's own check.
new=$work/new.udb
"${tool[@]}" create "$new" --password pw --db-password dbpw >/dev/null 2>&1
sql_new() { run sql "$new" --db-password dbpw "$@"; }
check "insert" "1 row affected" \
  "$(sql_new "insert into data (分类,姓名,备注) values (?,?,?)" QQ帐号 张三 "it's 100%")"
check "inserted texts exactly" "[\"张三\", \"it's 100%\"]" \
  "$(rows sql "$new" --db-password dbpw "select 姓名, 备注 from data where 姓名 like ?" "%张%")"
check "update by number" "1 row affected" \
  "$(sql_new "update data set 备注 = ? where 编号 = ?" "新的" 1)"
check "updated" '["新的"]' "$(rows sql "$new" --db-password dbpw "select 备注 from data")"
"${tool[@]}" sql "$new" --db-password dbpw "ALTER TABLE data ADD 地址 char(255)" >"$work/err" 2>&1
check "upgrade of an upgraded book exits 1" 1 $?
check "upgrade refusal message" "udbtool sql: Field '地址' already exists in table 'data'." \
  "$(tr -d '\r' <"$work/err" | tail -n 1)"
check "add a column" "0 rows affected" "$(sql_new "alter table data add 生日 datetime")"
check "delete from (data)" "1 row affected" "$(sql_new "delete from (data)")"
check "values that look like options are values" "1 row affected" \
  "$(sql_new "insert into data (分类,姓名,备注) values (?,?,?)" --db-password -- --help)"
check "stored as given" '["--db-password", "--", "--help"]' \
  "$(rows sql "$new" --db-password dbpw "select 分类, 姓名, 备注 from data where 分类 = ?" --db-password)"
"${tool[@]}" sql "$new" --db-password dbpw "insert into data ([姓名, QQ) values (?, ?)" a b >"$work/err" 2>&1
check "an unclosed bracket exits 1" 1 $?
check "an unclosed bracket is said" "udbtool sql: Invalid bracketing of name '[姓名, QQ) values (?, ?)'." \
  "$(tr -d '\r' <"$work/err" | tail -n 1)"
"${tool[@]}" sql "$new" --db-password dbpw "DELETE FROM MSysObjects WHERE Name = 'data'" >"$work/err" 2>&1
check "a system table change exits 1" 1 $?
check "a system table change is refused" \
  "udbtool sql: Cannot change the system table 'MSysObjects': the database engine keeps it itself." \
  "$(tr -d '\r' <"$work/err" | tail -n 1)"
if [ ${#tool[@]} -eq 1 ]; then  # natively the bytes arrive as given; Windows hands over UTF-16
  "${tool[@]}" sql "$new" --db-password dbpw "insert into data (姓名) values (?)" $'ab\xff' >"$work/err" 2>&1
  check "a value that is not UTF-8 is refused" \
    "udbtool sql: The value of parameter 1 is not valid UTF-8 text (byte 0xFF at offset 2)." \
    "$(tail -n 1 "$work/err")"
fi
check "the table is still there" '["--help"]' "$(rows sql "$new" --db-password dbpw "select 备注 from data")"
"${tool[@]}" check "$new" --db-password dbpw >/dev/null 2>&1
check "the book is sound afterwards" 0 $?
exit $fail
