#!/bin/bash
# The release zip as a Windows user meets it: made by the script that
# scripts/package.sh runs, unpacked into an empty folder with an unzip of its
# own, its checksums verified, 新建账本.cmd run under Wine's cmd with the
# password on standard input (a refused password and its retry, input that
# ends, a second run that must not overwrite), then the program started from
# that folder, logged in, given a record and ended (release_e2e_driver).
# Every Wine run has a time limit, so that a prompt waiting for input that
# never comes fails the test instead of holding it.
#
# Usage: release_test.sh SOURCE VORENTA_EXE UDBTOOL_EXE DRIVER_EXE WINE64 STRIP
set -uo pipefail
source_dir=$1 vorenta=$2 udbtool=$3 driver=$4 wine=$5 strip=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
export LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all
# Wine's output goes to a file: its helper processes would hold a pipe open.
in_wine() {  # in_wine SECONDS INPUT OUTPUT PROGRAM ARGS...
  local seconds=$1 input=$2 output=$3
  shift 3
  timeout -k 5 "$seconds" "$wine" "$@" <"$input" >"$output" 2>&1
}

windows_path() { echo "Z:${1//\//\\}"; }

zip=$(/usr/bin/python3 "$source_dir/scripts/make-release-zip.py" --out "$work/dist" \
  --vorenta "$vorenta" --udbtool "$udbtool" --strip "$strip") || exit 1
version=$(head -n1 "$source_dir/VERSION")
check "zip name" "vorenta-$version-win64.zip" "$(basename "$zip")"

folder=$work/解压后
mkdir "$folder"
unzip -q "$zip" -d "$folder" || exit 1
check "files, and no folder inside the zip" \
  "SHA256SUMS Vorenta.ini udbtool.exe vorenta.exe 使用说明.txt 新建账本.cmd" \
  "$(cd "$folder" && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//')"
(cd "$folder" && sha256sum --quiet -c SHA256SUMS)
check "SHA256SUMS holds" 0 $?
for text in Vorenta.ini 使用说明.txt; do
  check "$text starts with a byte-order mark" "efbbbf" "$(head -c3 "$folder/$text" | xxd -p)"
  check "$text has CR LF line ends only" 0 "$(grep -c -v $'\r$' "$folder/$text")"
done
iconv -f GBK -t UTF-8 "$folder/新建账本.cmd" >/dev/null
check "新建账本.cmd is GBK text" 0 $?
check "新建账本.cmd has CR LF line ends only" 0 "$(grep -c -v $'\r$' "$folder/新建账本.cmd")"

# 新建账本.cmd: NAME | INPUT (printf) | exit status | GBK output must hold | the book's password after it
run_batch() {
  printf '%b' "$2" >"$work/input"
  # From another folder, as Explorer starts it: the book goes beside the batch file.
  (cd "$work" && in_wine 60 "$work/input" "$work/output" cmd /c "$(windows_path "$folder")\\新建账本.cmd")
  check "$1: exit status" "$3" "$?"
  local said
  said=$(iconv -f GBK -t UTF-8 -c "$work/output")
  check "$1: says \"$4\"" yes "$([[ "$said" == *"$4"* ]] && echo yes || echo "no: $said")"
}
stored_password() {
  (cd "$folder" && in_wine 30 /dev/null "$work/dump" udbtool.exe sql _.udb "SELECT 密码 FROM Pass")
  local cipher
  cipher=$(tr -d '\r\n' <"$work/dump" | sed -E 's/.*"([0-9A-F]+)".*/\1/')
  (cd "$folder" && in_wine 30 /dev/null "$work/plain" udbtool.exe decrypt "$cipher")
  tr -d '\r\n' <"$work/plain"
}

run_batch "input that ends after a refused password" 'ab c\r\nab c\r\n' 1 "这个密码不能用"
check "no book after that" absent "$([ -e "$folder/_.udb" ] && echo present || echo absent)"

run_batch "a slip, then the password twice" 'Secret7\r\nSecret8\r\nSecret7\r\nSecret7\r\n' 0 "账本已建好"
check "the book's password" Secret7 "$(stored_password)"
(cd "$folder" && in_wine 30 /dev/null "$work/check" udbtool.exe check _.udb)
check "udbtool check of the new book" 0 $?

before=$(sha256sum <"$folder/_.udb")
run_batch "a second run" 'Other9\r\nOther9\r\n' 1 "不会覆盖它"
check "the book is untouched" "$before" "$(sha256sum <"$folder/_.udb")"

# The program from the unpacked folder: version resources, log in, add, end.
in_wine 120 /dev/null "$work/driver" "$driver" "$(windows_path "$folder")" Secret7
check "release_e2e_driver" 0 $?
cat "$work/driver"
(cd "$folder" && in_wine 30 /dev/null "$work/records" udbtool.exe dump _.udb --table data)
grep -q '发布测试' "$work/records"
check "the record added in the program is in the book" 0 $?
exit $fail
