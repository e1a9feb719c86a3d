#!/bin/bash
# Every fuzz target for a bounded time: builds them all (native clang,
# libFuzzer, ASan + UBSan), then runs the Jet target (run-jet-fuzzer.sh) and,
# beside it, each parser target in turn: a replay of its committed seeds in
# fuzz/corpus/NAME, then fuzzing from them. Exit status non-zero when any
# target finds a fault (its input is left in BUILD/crashes/NAME).
#
# usage: fuzz/run-fuzzers.sh BUILD_DIR [JET_SECONDS] [SECONDS_PER_PARSER]   (65 s, 6 s)
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$1
jet_seconds=${2:-65}
parser_seconds=${3:-6}
parsers=()
for seeds in "$src"/fuzz/corpus/*/; do parsers+=("$(basename "$seeds")"); done

"$src/fuzz/build-fuzzers.sh" "$build" jet_fuzzer jet_synth_tool "${parsers[@]/%/_fuzzer}" || exit 1

"$src/fuzz/run-jet-fuzzer.sh" "$build" "$jet_seconds" >"$build/jet-fuzz.log" 2>&1 &
jet=$!

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
failed=()
for name in "${parsers[@]}"; do
  fuzzer=$build/fuzz/${name}_fuzzer corpus=$build/corpus-$name crashes=$build/crashes/$name
  mkdir -p "$corpus" "$crashes"
  log=$build/fuzz-$name.log
  if "$fuzzer" -runs=0 "$src/fuzz/corpus/$name" >"$log" 2>&1 &&
     "$fuzzer" -max_total_time="$parser_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus" "$src/fuzz/corpus/$name" >>"$log" 2>&1; then
    echo "$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions, no fault"
  else
    echo "$name: FAULT (input in $crashes)"
    tail -40 "$log"
    failed+=("$name")
  fi
done

echo "jet:"
wait "$jet" || failed+=(jet)
cat "$build/jet-fuzz.log"
if [ ${#failed[@]} -gt 0 ]; then echo "faults found by: ${failed[*]}"; exit 1; fi
