#!/usr/bin/env bash
# Builds everything and runs every test (what CI runs), stage by stage, each
# stage's time on standard error as it ends (docs/testing.md says where the
# time goes and how to run a part):
#   ./scripts/test.sh           everything
#   ./scripts/test.sh --quick   the tests that need no sound server, display,
#                               browser or Wine, built and run in minutes
set -euo pipefail
cd "$(dirname "$0")/.."
began=$SECONDS
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name: $((SECONDS - start)) s (so far $((SECONDS - began)) s)" >&2
}

if [ "${1-}" = --quick ]; then
  stage build ./scripts/build.sh --quick
  stage quick ctest --test-dir build --output-on-failure -j2 -L quick
  exit
fi

# The tiers through servers and displays mostly wait for real time to pass
# and leave the processor idle: a build goes on beside them, niced, so that
# the tests' own processes always come first. Its output goes to its log,
# shown where it fails; a stage that fails ends it.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
await() {
  local pid=$1 log=$2
  if ! wait "$pid"; then
    cat "$log" >&2
    return 1
  fi
}

# As built for use: the quick tier first, then the tests through private
# sound servers, displays and a browser. Each of those has its own server,
# display and files and mostly waits for real time to pass, so four run
# side by side on two cores.
stage build ./scripts/build.sh
stage quick ctest --test-dir build --output-on-failure -j2 -L quick
# The packages, built as they are shipped, beside the real tier; then the
# Debian package's program.
nice -n 19 ./scripts/package.sh >build/packages.log 2>&1 &
packaging=$!
stage real ctest --test-dir build --output-on-failure -j4 -LE 'quick|package'
stage install ./scripts/check-install.sh
stage packages await "$packaging" build/packages.log
stage package-tests ctest --test-dir build --output-on-failure -L package

# Under AddressSanitizer and UndefinedBehaviorSanitizer, with CMake's default
# generator (so that the conventional build stays a working one), optimized
# at -O1 as the sanitizers' authors advise: the code the sanitizers watch.
# That is the instrument's and the server's through the quick tier, the
# drivers through the sound servers, and the program itself through the
# end-to-end tests built above. The waits of 65 s, whose point is libpulse's
# timing, ran above.
sanitize() {
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g -DNDEBUG' \
    -DTALVEK_SANITIZE=ON -DTALVEK_BUILD_BENCH=OFF
  cmake --build build-sanitize -j2 --target code_tests
}
stage sanitize-build sanitize
stage sanitize-quick ctest --test-dir build-sanitize --output-on-failure -j2 -L quick
# The Windows build beside the sanitized program's tiers and the fuzzing.
nice -n 19 ./scripts/build-windows.sh >build/windows-build.log 2>&1 &
windows_build=$!
stage sanitize-audio ctest --test-dir build-sanitize --output-on-failure -j4 -L audio -LE package \
  -E LongHungServer
stage sanitize-program env TALVEK_PROGRAM_UNDER_TEST="$PWD/build-sanitize/app/talvek" \
  ctest --test-dir build --output-on-failure -j4 -L program

# A bounded fuzzing run of the measurement and display.
stage fuzz ./scripts/fuzz.sh 60

# The Windows program, cross-built, under Wine.
stage windows-build await "$windows_build" build/windows-build.log
stage windows ./scripts/test-windows.sh

# A new user's first run: a fresh clone to the meter's window.
stage first-run ./scripts/check-first-run.sh

# Tests leave their artefacts under the build trees, never in the sources.
changed=$(git status --porcelain)
if [ -n "$changed" ]; then
  echo "the test run changed the working copy:" >&2
  echo "$changed" >&2
  exit 1
fi
echo "test.sh: every stage passed in $((SECONDS - began)) s" >&2
