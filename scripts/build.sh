#!/usr/bin/env bash
# Installs what is missing and builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_BUILD_TESTS=ON -DTALVEK_BUILD_BENCH=ON -DTALVEK_WINE_TESTS=OFF
cmake --build build
