#!/usr/bin/env bash
# Builds the Windows program and tests it under Wine: its unit tests as
# Windows programs, then the program itself, driven from the Linux side
# through a private display and sound server, then its installer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-windows.sh

# A virtual display for the unit tests' windows; Wine keeps the display of
# its first process, so it is set before any.
source scripts/private-display.sh 80
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$PWD/build-win/wine-144" timeout 30 wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true' EXIT

source scripts/wine-env.sh
# Wine's own start-up, once, before the tests that have a time bound.
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true
# A copy of the prefix whose screen has 144 pixels per inch.
prefix_144="$PWD/build-win/wine-144"
if [ ! -f "$prefix_144/system.reg" ]; then
  wine_step timeout 30 wineserver -w
  rm -rf "$prefix_144"
  cp -a "$WINEPREFIX" "$prefix_144"
  WINEPREFIX="$prefix_144" wine_step timeout 60 wine reg add 'HKCU\Control Panel\Desktop' \
    /v LogPixels /t REG_DWORD /d 144 /f
  WINEPREFIX="$prefix_144" wine_step timeout 30 wineserver -w
fi
ctest --test-dir build-win --output-on-failure -j2
timeout 30 wineserver -k >/dev/null 2>&1 || true

# The Windows program driven from the Linux side, then the installer that
# users run, made by scripts/package.sh.
cmake -S . -B build -G Ninja -DTALVEK_WINE_TESTS=ON
cmake --build build --target wine_tests
compgen -G 'dist/talvek-*-setup.exe' >/dev/null || ./scripts/package.sh
ctest --test-dir build --output-on-failure -L wine
