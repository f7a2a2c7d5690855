#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
# GUI tests run on an Xvfb display that this script starts and stops.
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

# A private X display for the GUI tests; -displayfd reports the number once it is ready.
runtime=$(mktemp -d)
chmod 700 "$runtime"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$runtime/display" >"$runtime/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 1 100); do
  [ -s "$runtime/display" ] && break
  kill -0 $xvfb 2>/dev/null || { cat "$runtime/xvfb.log"; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$runtime/display")"
export XDG_RUNTIME_DIR=$runtime
export OMP_NUM_THREADS=2

ctest --test-dir "$build" --output-on-failure -j "$jobs"
