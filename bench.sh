#!/usr/bin/env bash
# Builds and runs the benchmarks (Google Benchmark); extra arguments go to each binary,
# e.g. ./bench.sh --benchmark_filter=Ply
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
for b in build/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
