#!/usr/bin/env bash
# Installs what building and running the meter needs, and nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/apt-install.sh \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev libgl-dev libcli11-dev libboost1.81-dev nlohmann-json3-dev libjs-chart.js \
  libeigen3-dev \
  libpulse-dev portaudio19-dev libasound2-dev libasound2-plugins \
  fonts-liberation fonts-dejavu-core
