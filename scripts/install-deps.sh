#!/usr/bin/env bash
# Installs every Debian package the meter, its tests, its benchmarks and its
# packages need: what the meter needs, then the test and packaging tools.
# With --quick, only what the quick tier of tests needs (no sound server,
# display, browser or Wine). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-build-deps.sh
# The unit tests, the server's tests and the Prometheus rules.
./scripts/apt-install.sh \
  libgtest-dev libgmock-dev googletest libbenchmark-dev libx11-dev \
  prometheus python3 locales
if [ "${1-}" != --quick ]; then
  ./scripts/apt-install.sh \
    clang-format \
    clang libclang-rt-14-dev \
    pulseaudio pulseaudio-utils \
    pipewire pipewire-pulse wireplumber dbus-daemon \
    procps iproute2 gdb faketime systemd curl stress-ng \
    xvfb xauth imagemagick xdotool x11-utils tesseract-ocr \
    desktop-file-utils man-db appstream \
    chromium chromium-driver python3-selenium \
    lintian nsis zip unzip file \
    g++-mingw-w64-x86-64 wine wine64 fonts-wine
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The digit texts are tested under a Czech locale, whose decimal mark is a comma.
if ! locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(cs_CZ.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^cs_CZ.UTF-8 UTF-8' /etc/locale.gen || echo 'cs_CZ.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
