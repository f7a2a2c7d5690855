#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
# GUI tests run on an Xvfb display that scripts/run-on-xvfb.sh starts and stops.
#   ./test.sh          Release build in build/
#   ./test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
scripts/install-deps.sh

build=build
options=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--asan" ]; then
  build=build-asan
  options+=(-DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCHMARKS=OFF)
  export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:suppressions=$root/tests/sanitizer/ubsan.supp
fi
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" -j "$jobs"

export OMP_NUM_THREADS=2
# The GUI tests run on an X display of their own, waited for while it starts.
scripts/run-on-xvfb.sh ctest --test-dir "$build" --output-on-failure -j "$jobs"
