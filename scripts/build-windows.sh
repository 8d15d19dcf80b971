#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows program and its
# tests into build-win/ (the program: build-win/app/talvek.exe), optimized
# as it is shipped: the packages take their program from here. Arguments
# name the targets to build (all when none).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release
if [ $# -gt 0 ]; then
  cmake --build build-win --target "$@"
else
  cmake --build build-win
fi
