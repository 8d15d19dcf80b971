#!/usr/bin/env bash
# Makes the packages in dist/: the Debian package (checked by lintian), and
# for Windows a zip and an installer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
rm -rf dist
mkdir -p dist

# Debian: built for /usr with Debian's hardening flags, stripped,
# dependencies read from the program.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DTALVEK_BUILD_TESTS=OFF -DTALVEK_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-package
rm -rf build-package/cpack
cpack --config build-package/CPackConfig.cmake -B build-package/cpack >/dev/null
cp build-package/cpack/talvek_*_amd64.deb dist/
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
# Errors fail the package; the warnings left are explained in docs/packaging.md.
lintian --fail-on error --tag-display-limit 0 dist/talvek_"$version"_amd64.deb

# Windows: one stripped .exe with its documents and the licences of what it
# links in statically.
# The program the Windows tests run, built here if it is not yet.
./scripts/build-windows.sh talvek
stage="build-win/stage/talvek-$version"
rm -rf build-win/stage
mkdir -p "$stage/licences"
x86_64-w64-mingw32-strip -o "$stage/talvek.exe" build-win/app/talvek.exe
cp README.md "$stage/"
cp LICENSE "$stage/LICENSE.txt"
cp /usr/share/doc/libcli11-dev/copyright "$stage/licences/CLI11.txt"
cp /usr/share/doc/libjs-chart.js/copyright "$stage/licences/Chart.js.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/GCC-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"
(cd build-win/stage && zip -qrX "../../dist/talvek-$version-win64.zip" "talvek-$version")
# makensis reads paths from the script's own folder.
makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DICON="$PWD/app/icons/talvek.ico" \
  -DOUT="$PWD/dist/talvek-$version-setup.exe" packaging/installer.nsi
ls -l dist
