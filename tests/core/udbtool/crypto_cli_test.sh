#!/bin/bash
# udbtool encrypt/decrypt checked against OpenSSL's DES as an independent
# implementation. Usage: crypto_cli_test.sh UDBTOOL [RUNNER]
set -uo pipefail
tool=("$@")
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
# No CR may come before LF, on Windows either: the checks compare exact bytes.
run() { "${tool[@]}" "$@"; }

# OpenSSL: the key is the folded key text (byte p of the text added onto key
# byte p mod 8); the plain text is the GBK bytes padded with zeros.
openssl_hex() {  # openssl_hex KEYHEX PLAINHEX
  echo -n "$2" | xxd -r -p | openssl enc -des-ecb -K "$1" -nopad -provider legacy -provider default | xxd -p -u | tr -d '\n'
}

check "empty text, key kex" "$(openssl_hex 006B657800000000 0000000000000000)" "$(run encrypt "")"
check "8 bytes, one block" "$(openssl_hex 006B657800000000 3132333435363738)" "$(run encrypt 12345678)"
check "9 bytes, two blocks" "$(openssl_hex 006B657800000000 31323334353637383900000000000000)" "$(run encrypt 123456789)"
check "Chinese text as GBK" "$(openssl_hex 006B657800000000 CDF8D5BED5CABAC5)" "$(run encrypt 网站帐号)"
check "explicit key abcdefgh" "$(openssl_hex 6861626364656667 7077000000000000)" "$(run encrypt pw --key abcdefgh)"
check "decrypt empty text" "" "$(run decrypt "$(run encrypt "")")"
check "decrypt round trip" "网站帐号" "$(run decrypt "$(run encrypt 网站帐号)")"
check "decrypt lower case" "pw" "$(run decrypt "$(run encrypt pw | tr A-F a-f)")"
check "decrypt malformed" "" "$(run decrypt "12 34")"
check "text starting with --" "--x" "$(run decrypt "$(run encrypt -- --x)")"

"${tool[@]}" encrypt >/dev/null 2>&1; check "missing argument exits 2" 2 $?
"${tool[@]}" encrypt a --bogus 1 >/dev/null 2>&1; check "unknown option exits 2" 2 $?
"${tool[@]}" frobnicate >/dev/null 2>&1; check "unknown command exits 2" 2 $?
"${tool[@]}" --help >/dev/null 2>&1; check "help exits 0" 0 $?
exit $fail
