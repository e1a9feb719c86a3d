#!/bin/bash
# Changes too large to hold in memory store themselves in parts before they
# commit. Each is killed (SIGKILL; under Wine the Windows process with it) at
# moments spread over its whole run, the commit included; the next open must
# find the book exactly as before the change or exactly as the change left
# it, its structure sound, and no journal left.
# Usage: spill_kill_test.sh KILLS UDBTOOL [RUNNER...] (the runner first)
set -uo pipefail
kills=$1
shift
tool=("$@")
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
run() { "${tool[@]}" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# A change holds 2,048 changed pages before it stores a part. Rows of about
# 1.9 KB, two to a page, of two categories in turn: an import of 12,000 of
# them, an UPDATE of every one and a DELETE of one category each change some
# 6,000 pages: two parts stored, then the commit.
rows=12000
cjk=$(printf '%s' 通讯录联系人账号地址电话传真邮箱主页备注分类姓名 | head -c 45)
cjk=$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk$cjk  # 255 characters
awk -v n=$rows -v t="$cjk" 'BEGIN {
  print "编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注"
  for (i = 0; i < n; i++)
    printf ",%s,姓名%d,%d,,,%s,%s,user%d@example.com,%s,备注%d\n",
      (i % 2 ? "同事" : "朋友"), i, 10000 + i, t, t, i, t, i
}' >rows.csv
run create empty.udb --password x >/dev/null || exit 1

parts() {  # the parts a change under way has begun to write (page 0 at 0xB10)
  od -An -tu4 -j $((0xB10)) -N4 "$1" | tr -d ' '
}
# Ends a process and what it started (the runner's Wine process), by id:
# the parent first, since the runner starts a program once more when it
# ends at once without a word, as a killed one does.
kill_tree() {
  local children child
  children=$(pgrep -P "$1")
  kill -9 "$1" 2>/dev/null
  for child in $children; do kill_tree "$child"; done
}
sound() { [ "$(run check "$1")" = "no faults" ]; }

# Starts the command on a fresh copy of the book `before` names.
start_on_copy() {
  cp "$before" work.udb
  rm -f work.udb-journal
  "${tool[@]}" "$@" >/dev/null 2>&1 &
  victim=$!
}
# Kills it and judges what the next open finds. A book still marked as in
# the middle of the change must come back as it was.
judge_kill() {  # judge_kill WHEN
  kill_tree $victim
  wait $victim 2>/dev/null
  local marked
  marked=$(parts work.udb)
  [ "$marked" -gt "$most" ] && most=$marked
  run dump work.udb >now.json
  if cmp -s now.json before.json; then
    old=$((old + 1))
  elif cmp -s now.json after.json && [ "$marked" = 0 ]; then
    new=$((new + 1))
  else
    mixed=$((mixed + 1))
    echo "FAIL $name killed $1 (page 0 marked $marked): $(head -c 300 now.json)"
  fi
  [ -e work.udb-journal ] && { echo "FAIL $name killed $1: a journal is left"; mixed=$((mixed + 1)); }
  sound work.udb || { echo "FAIL $name killed $1: $(run check work.udb)"; mixed=$((mixed + 1)); }
}

# killed NAME BEFORE_BOOK COMMAND_ARGS...: the command on work.udb, a copy of
# the book, run whole (the book it leaves in after.udb), then killed `kills`
# times at moments spread over its run, and once page 0 counts 1 and 2 parts.
killed() {
  name=$1 before=$2
  shift 2
  run dump "$before" >before.json
  cp "$before" work.udb
  local start span
  start=$(date +%s%N)
  run "$@" >/dev/null || { check "$name runs whole" 0 1; return; }
  span=$((($(date +%s%N) - start) / 1000000))  # ms
  cp work.udb after.udb
  run dump work.udb >after.json
  sound work.udb || check "$name leaves a sound book" "no faults" "$(run check work.udb)"
  cmp -s before.json after.json && { check "$name changes the rows" 1 0; return; }
  local k delay m
  old=0 new=0 mixed=0 most=0
  for ((k = 1; k <= kills; k++)); do
    delay=$((span * k / kills))  # the last at the end: the commit
    start_on_copy "$@"
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    judge_kill "at $delay ms"
  done
  for m in 1 2; do
    start_on_copy "$@"
    while kill -0 $victim 2>/dev/null && [ "$(parts work.udb)" -lt $m ]; do sleep 0.003; done
    judge_kill "once page 0 counted $m parts"
  done
  check "each killed $name left the old or the new book ($old old, $new new)" 0 $mixed
  check "some kills of $name came after it had begun its second part (at most $most)" 1 $((most >= 2))
  check "some kills of $name left the old book" 1 $((old > 0))
}

killed import empty.udb import work.udb --format csv rows.csv
mv after.udb imported.udb
killed "UPDATE of every row" imported.udb sql work.udb "UPDATE data SET 电话 = ?" 0571-88888888
killed "DELETE of half the rows" imported.udb sql work.udb "DELETE FROM data WHERE 分类 = ?" 同事
exit $fail
