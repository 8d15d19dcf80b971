#!/usr/bin/env bash
# Builds everything and runs every test: once as built for use, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
ctest --test-dir build --output-on-failure -j2

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_SANITIZE=ON -DTALVEK_BUILD_BENCH=OFF
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2

# A bounded fuzzing run of the measurement and display.
./scripts/fuzz.sh 60

# The Windows program, cross-built, under Wine.
./scripts/test-windows.sh
