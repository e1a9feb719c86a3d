#!/bin/bash
# The portable core (storage, text, crypto, records, settings, udbtool) as
# clang sees it, beside the GCC builds: every source compiled for syntax and
# semantics only, C++20 with the warnings of our own builds, -Werror,
# -pedantic-errors and -Wthread-safety, which checks the annotated locks
# (storage/jet/ThreadSafety.h): the pager's page cache and the dump's
# ordered results. The Win32 sources of the core (*_win32.cpp) are left to
# the mingw-w64 build.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
flags=(-std=c++20 -fsyntax-only -Werror -pedantic-errors -Wall -Wextra -Wshadow -Wconversion
  -Wno-sign-conversion -Wthread-safety -I.)
git ls-files -z -- 'storage/*.cpp' 'text/*.cpp' 'crypto/*.cpp' 'records/*.cpp' 'settings/*.cpp' \
  'tools/udbtool/*.cpp' ':!:*_win32.cpp' |
  xargs -0 -n 4 -P "${CLANG_CHECK_JOBS:-$(nproc)}" clang++ "${flags[@]}"
echo "the core builds with clang: -Werror -pedantic-errors -Wthread-safety"
