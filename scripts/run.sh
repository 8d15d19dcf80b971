#!/usr/bin/env bash
# Builds the meter and starts it, with the options given (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/app/talvek "$@"
