#!/bin/bash
# The tests whose threads share state (the dump and the export split among
# threads, the pager's concurrent reads) built with ThreadSanitizer and run: a
# data race fails the stage. Builds only those tests and what they need.
#   scripts/tsan-tests.sh BUILD_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/tsan}
tests=(dump_parts_test record_export_test jet_concurrent_read_test)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DVORENTA_SHARED="${VORENTA_SHARED:-$src/../shared}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${tests[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for t in "${tests[@]}"; do
  exe=$(find "$build/tests" -type f -name "$t" -perm -u+x | head -1)
  [ -n "$exe" ] || { echo "no $t in $build" >&2; exit 1; }
  "$exe" --gtest_brief=1
done
