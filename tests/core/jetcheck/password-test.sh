#!/bin/bash
# Jet's password rules through udbtool: the right password opens a protected
# file; a wrong one, or the default setting, fails with "Not a valid
# password." (exit 1); a file without a password opens with any password.
# usage: password-test.sh PROTECTED PASSWORD UNPROTECTED UDBTOOL [RUNNER...]
set -uo pipefail
protected=$1 password=$2 plain=$3
shift 3
tool=("$@")
for f in "$protected" "$plain"; do
  [ -f "$f" ] || { echo "SKIPPED: $f is absent (../shared not here)"; exit 77; }
done
fail=0
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
check() {  # NAME EXPECTED_STATUS EXPECTED_STDERR_TEXT ARGS...
  local name=$1 status=$2 want=$3
  shift 3
  local err got
  # Both streams: under Wine, wine-run.sh hands the program's stderr over on
  # stdout. The JSON lines of a dump are left out.
  "${tool[@]}" "$@" >"$tmp" 2>&1
  got=$?
  err=$(grep -v '^ *[][{}"]' "$tmp" | tr -d '\r')
  if [ "$got" != "$status" ] || [[ "$err" != *"$want"* ]]; then
    echo "FAIL $name: status $got (want $status), stderr [$err] (want [$want])"; fail=1
  else
    echo "ok   $name"
  fi
}
check "right password" 0 "" dump "$protected" --db-password "$password"
check "wrong password" 1 "udbtool dump: Not a valid password." dump "$protected" --db-password "${password}x"
check "password in other case" 1 "Not a valid password." dump "$protected" --db-password "$(echo "$password" | tr a-z A-Z)"
check "default setting as password" 1 "Not a valid password." dump "$protected"
check "empty password" 1 "Not a valid password." dump "$protected" --db-password ""
check "no password, any given" 0 "" dump "$plain" --db-password "whatever"
check "no password, default setting" 0 "" dump "$plain"
check "missing table" 1 "cannot find the input table or query 'NoSuchTable'" dump "$plain" --table NoSuchTable
exit $fail
