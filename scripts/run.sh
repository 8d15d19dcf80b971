#!/usr/bin/env bash
# Builds the meter alone, with what it needs installed, and starts it with
# the options given (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-build-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_BUILD_TESTS=OFF -DTALVEK_BUILD_BENCH=OFF
cmake --build build --target talvek
exec ./build/app/talvek "$@"
