#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows program and its
# tests into build-win/ (the program: build-win/app/talvek.exe).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-win
