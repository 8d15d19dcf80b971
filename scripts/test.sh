#!/usr/bin/env bash
# Builds everything and runs every test: once as built for use, then the
# install and the packages, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows build and its installer under
# Wine, then a fresh clone's first run; the working copy must stay as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
ctest --test-dir build --output-on-failure -j2
./scripts/check-install.sh
# The packages, built as they are shipped, and the Debian package's program.
./scripts/package.sh
./scripts/check-packages.sh

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEK_SANITIZE=ON -DTALVEK_BUILD_BENCH=OFF
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2

# A bounded fuzzing run of the measurement and display.
./scripts/fuzz.sh 60

# The Windows program, cross-built, under Wine.
./scripts/test-windows.sh

# A new user's first run: a fresh clone to the meter's window.
./scripts/check-first-run.sh

# Tests leave their artefacts under the build trees, never in the sources.
changed=$(git status --porcelain)
if [ -n "$changed" ]; then
  echo "the test run changed the working copy:" >&2
  echo "$changed" >&2
  exit 1
fi
