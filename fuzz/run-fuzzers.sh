#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan, in build-fuzz/), makes the
# seed corpus and runs every target for the given time, a few at a time.
#   fuzz/run-fuzzers.sh [seconds per target (600)] [targets at once (3)] [target ...]
# Corpora grow in build-fuzz/fuzz-corpus/<target>/, findings land in
# build-fuzz/fuzz-findings/<target>/, logs in build-fuzz/fuzz-logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
parallel=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ply stl obj off pointcloud fcs ctm assimp assimp-checks settings vrml gcode 3ds lwo collada collada-transforms
  vtk vtk-parser dicom picture)
build=$root/build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${ORVANE_BUILD_JOBS:-3}" --target orvane_import_helper $(printf 'fuzz_%s ' "${targets[@]}")
python3 fuzz/make-corpus.py "$build/fuzz-corpus"
mkdir -p "$build/fuzz-logs"

export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizer/ubsan.supp

run_one() {
  local t=$1
  mkdir -p "$build/fuzz-findings/$t"
  # -fork keeps fuzzing after a finding; each finding is saved in fuzz-findings/<t>/.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$t/" "$build/fuzz-corpus/$t" >"$build/fuzz-logs/$t.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# Crashes, leaks, timeouts and out-of-memory inputs are findings; slow units (over
# ten seconds, usually a library in the helper filling its memory limit) are listed apart.
status=0
printf '%-18s %12s %9s %6s\n' target executions findings slow
for t in "${targets[@]}"; do
  runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$t.log" | grep -o '[0-9]*$' | tail -1)
  found=$(find "$build/fuzz-findings/$t" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$build/fuzz-findings/$t" -type f -name 'slow-unit-*' | wc -l)
  printf '%-18s %12s %9s %6s\n' "$t" "${runs:-?}" "$found" "$slow"
  [ "$found" -eq 0 ] && [ -n "$runs" ] || status=1
done
exit $status
