#!/usr/bin/env bash
# Installs what is missing and builds everything into build/; with --quick,
# only what the quick tier of tests needs, and only its test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh "$@"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_BUILD_TESTS=ON -DTALVEK_BUILD_BENCH=ON -DTALVEK_WINE_TESTS=OFF
if [ "${1-}" = --quick ]; then
  cmake --build build --target unit_tests serve_tests
else
  cmake --build build
fi
