#!/usr/bin/env bash
# Builds the measurement fuzzer with clang and runs it for a bounded time
# (seconds, 60 by default) from the seeds in tests/fuzz/seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_FUZZ=ON
cmake --build build-fuzz
mkdir -p build-fuzz/corpus
cp -n tests/fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
./build-fuzz/tests/fuzz/measure_fuzzer -max_total_time="$seconds" -max_len=200000 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus
