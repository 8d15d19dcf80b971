#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for a bounded time (seconds,
# 60 by default) from its seeds: the measurement from tests/fuzz/seeds, the
# server's parsing from tests/fuzz/serve-seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_FUZZ=ON
cmake --build build-fuzz --target measure_fuzzer serve_fuzzer
mkdir -p build-fuzz/corpus build-fuzz/serve-corpus
cp -n tests/fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
cp -n tests/fuzz/serve-seeds/* build-fuzz/serve-corpus/ 2>/dev/null || true
# Both at once, one on each core; each one's output follows when it ends.
./build-fuzz/tests/fuzz/measure_fuzzer -max_total_time="$seconds" -max_len=200000 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus >build-fuzz/measure.log 2>&1 &
measure=$!
./build-fuzz/tests/fuzz/serve_fuzzer -max_total_time="$seconds" -max_len=4096 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/serve- build-fuzz/serve-corpus >build-fuzz/serve.log 2>&1 &
serve=$!
failed=0
wait "$measure" || failed=1
cat build-fuzz/measure.log
wait "$serve" || failed=1
cat build-fuzz/serve.log
exit "$failed"
