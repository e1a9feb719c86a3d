#!/bin/bash
# Builds the Jet fuzz target (native clang, libFuzzer, ASan + UBSan), makes the
# seed corpus from our own synthetic books, replays it, then fuzzes for a
# bounded time. Exit status non-zero when the fuzzer finds a fault (its input
# is left in BUILD/crashes).
#
# usage: fuzz/run-jet-fuzzer.sh BUILD_DIR [SECONDS]     (default 75 s)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${2:-75}
"$src/fuzz/build-fuzzers.sh" "$build" jet_fuzzer jet_synth_tool

seeds=$build/seeds corpus=$build/corpus crashes=$build/crashes
rm -rf "$seeds" && mkdir -p "$seeds" "$corpus" "$crashes"
all=$build/samples
mkdir -p "$all"
"$build/tests/core/jet/jet_synth_tool" samples "$all"
# The small books only: larger inputs slow every execution down.
for s in types overflow widedef password empty chain-encoded; do cp "$all/$s.mdb" "$seeds/"; done
# A few damaged copies of our own books as further seeds.
head -c 12288 "$all/types.mdb" >"$seeds/types-truncated.mdb"
head -c 100 "$all/types.mdb" >"$seeds/header-only.mdb"
: >"$seeds/zero-length.mdb"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
echo "replaying the seed corpus"
"$build/fuzz/jet_fuzzer" -runs=0 "$seeds"
echo "fuzzing for $seconds s"
"$build/fuzz/jet_fuzzer" -max_total_time="$seconds" -max_len=80000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$seeds" 2>&1 | tail -25
