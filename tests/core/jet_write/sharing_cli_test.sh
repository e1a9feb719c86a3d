#!/bin/bash
# One book used by several udbtool processes at once, as users run them:
# writers inserting from four processes while readers dump and check it;
# create and compaction killed at many points; names that are no regular files.
# Usage: sharing_cli_test.sh UDBTOOL JETCHECK_DIR CHECK_FILE_SH
set -uo pipefail
udbtool=$1 jc=$2 checkfile=$3
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
contains() {  # contains NAME NEEDLE HAYSTACK
  case "$3" in *"$2"*) echo "ok   $1" ;; *) echo "FAIL $1: [$2] not in [$3]"; fail=1 ;; esac
}
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir" || exit 1
pw=Sh4redBook

# ---- writers and readers at once -------------------------------------------
"$udbtool" create book.udb --password x --db-password "$pw" >/dev/null || exit 1
writers=4 rows=75
names() { grep -o '"w[0-9]*-[0-9]*"'; }
writer() {
  for ((j = 0; j < rows; j++)); do
    "$udbtool" sql book.udb --db-password "$pw" "INSERT INTO data (姓名, QQ) VALUES (?, ?)" \
      "w$1-$j" "$1" >/dev/null 2>>writer.err || echo "w$1-$j" >>lost
  done
}
# A reader never sees half a change: each dump succeeds with no fewer rows
# than the one before, and the structural check finds nothing meanwhile.
reader() {
  local last=0 count out
  while [ ! -e writers.done ]; do
    if ! out=$("$udbtool" dump book.udb --db-password "$pw" --table data 2>&1); then
      echo "dump failed: $out" >>reader.err
      continue
    fi
    count=$(names <<<"$out" | wc -l)
    [ "$count" -lt "$last" ] && echo "rows went from $last to $count" >>reader.err
    last=$count
    "$udbtool" check book.udb --db-password "$pw" >>reader.err 2>&1 || echo "check failed" >>reader.err
  done
}
reader & r1=$!
reader & r2=$!
pids=()
for ((w = 0; w < writers; w++)); do writer "$w" & pids+=($!); done
wait "${pids[@]}"
touch writers.done
wait $r1 $r2
check "every insert reported success" "" "$(cat writer.err lost 2>/dev/null)"
check "the readers saw whole changes only" "" "$(grep -v '^no faults$' reader.err 2>/dev/null)"
all=$("$udbtool" dump book.udb --db-password "$pw" --table data)
check "every row is there, once" "$((writers * rows)) $((writers * rows))" \
  "$(names <<<"$all" | wc -l) $(names <<<"$all" | sort -u | wc -l)"
check "the book is sound" "no faults" "$("$udbtool" check book.udb --db-password "$pw" 2>&1)"
"$checkfile" "$jc" "$dir/dumps" "$dir/book.udb" "$pw" "$udbtool"
status=$?
if [ $status = 77 ]; then echo "note: independent readers skipped"; else check "the independent readers agree" 0 $status; fi

# ---- create and compaction killed on the way ---------------------------------
# Kills the command at 30 delays over the whole of its run: afterwards there
# is a whole file or none, and the command then succeeds where there is none.
kill_on_the_way() {  # kill_on_the_way WHAT FILE WHOLE_TEST COMMAND...
  local what=$1 file=$2 is_whole=$3
  shift 3
  rm -f "$file"
  local start span partial=0 whole=0 drafts=0 k delay victim
  start=$(date +%s%N)
  "$@" >/dev/null
  span=$(( ($(date +%s%N) - start) / 1000000 * 12 / 10 + 1 ))  # ms, with a margin
  for ((k = 0; k < 30; k++)); do
    delay=$((span * k / 29))
    rm -f "$file"
    "$@" >/dev/null 2>&1 &
    victim=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 $victim 2>/dev/null
    wait $victim 2>/dev/null
    compgen -G "$file-creating-*" >/dev/null && drafts=$((drafts + 1))
    if [ -e "$file" ]; then
      if "$is_whole" "$file"; then
        whole=$((whole + 1))
      else
        partial=$((partial + 1)); echo "FAIL a kill after ${delay} ms left an incomplete $file"
      fi
    else
      "$@" >/dev/null 2>&1 || { partial=$((partial + 1)); echo "FAIL no $what after a kill at ${delay} ms"; }
    fi
  done
  check "each killed $what left a whole file or none ($whole were whole)" 0 $partial
  # The drafts the kills left go with the next run of the command.
  rm -f "$file"
  "$@" >/dev/null 2>&1
  check "some kills of $what found its draft" 1 $((drafts > 0))
  check "the next $what removed the drafts of $drafts killed ones" "" \
    "$(compgen -G "$file-creating-*")"
}
sound() { [ "$("$udbtool" check "$1" --db-password "$pw" 2>&1)" = "no faults" ]; }
whole_book() { sound "$1" && "$udbtool" dump "$1" --db-password "$pw" --table Pass | grep -q '"[0-9A-F]\{16\}"'; }
contacts() { "$udbtool" dump "$1" --db-password "$pw" --table data | names | sort; }
whole_copy() { sound "$1" && [ "$(contacts "$1")" = "$(contacts book.udb)" ]; }
kill_on_the_way create new.udb whole_book "$udbtool" create new.udb --password x --db-password "$pw"
kill_on_the_way compaction copy.udb whole_copy "$udbtool" compact book.udb copy.udb --db-password "$pw"

# ---- names that are no regular files -------------------------------------------
mkfifo pipe.udb
mkdir folder.udb
for cmd in dump check "sql|SELECT * FROM data" "import|"; do
  IFS='|' read -r verb arg <<<"$cmd"
  for target in pipe.udb folder.udb; do
    if [ "$verb" = import ]; then args=(import book.udb --format vcard "$target" --db-password "$pw")
    elif [ -n "$arg" ]; then args=("$verb" "$target" "$arg")
    else args=("$verb" "$target"); fi
    out=$(timeout 10 "$udbtool" "${args[@]}" 2>&1)
    status=$?
    check "$verb of $target is refused at once" 1 $status
    contains "$verb of $target says why" "$([ $target = pipe.udb ] && echo "a pipe" || echo "a folder")" "$out"
  done
done
exit $fail
