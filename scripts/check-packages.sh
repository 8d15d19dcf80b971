#!/usr/bin/env bash
# The packages in dist/ as users get them: the Debian package's files and
# control fields, and its program, taken out of it, measuring end to end
# through a private sound server; the Windows zip's files. (The Windows
# installer is run under Wine by scripts/test-windows.sh.)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
deb="dist/talvek_${version}_amd64.deb"
fail() { echo "$deb: $*" >&2; exit 1; }

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/bin/talvek usr/share/applications/talvek.desktop \
  usr/share/icons/hicolor/scalable/apps/talvek.svg \
  usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/talvek.png \
  usr/share/metainfo/org.talvek.teslameter.metainfo.xml usr/share/man/man1/talvek.1.gz \
  usr/share/doc/talvek/copyright usr/share/doc/talvek/changelog.gz \
  usr/lib/systemd/user/talvek.service usr/share/doc/talvek/examples/talvek.env; do
  grep -qxF "./$file" <<<"$contents" || fail "no $file"
done
[ "$(dpkg-deb -f "$deb" Package)" = talvek ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libpulse0 libportaudio2 libasound2; do
  [[ "$depends" == *"$library "* ]] || fail "Depends does not name $library: $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

# apt would install it here: every dependency can be had on this system.
# Asked of the system as it would be without talvek, so that the answer is
# the same whether or not some version of it is installed; only simulated.
awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: talvek\n/' /var/lib/dpkg/status >"$unpacked/status"
apt-get -s -o Dir::State::status="$unpacked/status" install "./$deb" 2>&1 |
  grep "^Inst talvek ($version " >/dev/null || fail "apt would not install it"

# The packaged program, end to end on both sound servers.
dpkg-deb -x "$deb" "$unpacked"
ran=$(TALVEK_PROGRAM_UNDER_TEST="$unpacked/usr/bin/talvek" ctest --test-dir build -V -j4 \
  -R '^(PulseAudio|PipeWire)\.(RealMeter\.ShowsTheNeedleDigitsAndUnitOfEveryRange|CommandLine\.AnswersWithoutADisplay)$' \
  2>&1) || { echo "$ran" >&2; fail "the packaged program failed its tests"; }
grep -qF "started: $unpacked/usr/bin/talvek" <<<"$ran" || fail "the packaged program was not the one tested"
grep -q "100% tests passed, 0 tests failed out of 4" <<<"$ran" || { echo "$ran" >&2; fail "not all ran"; }

# The user service as systemd reads it, its program the one unpacked (the
# package is not installed here); a private runtime folder stands in for a
# login's.
unit="$unpacked/usr/lib/systemd/user/talvek.service"
grep -q '^ExecStart=/usr/bin/talvek --headless ' "$unit" || fail "the service does not start /usr/bin/talvek headless"
mkdir -m 700 "$unpacked/runtime"
sed "s|^ExecStart=/usr/bin/talvek |ExecStart=$unpacked/usr/bin/talvek |" "$unit" > "$unpacked/talvek.service"
said=$(cd "$unpacked" && XDG_RUNTIME_DIR="$unpacked/runtime" HOME="$unpacked" \
  systemd-analyze --user --man=no verify ./talvek.service 2>&1) || { echo "$said" >&2; fail "systemd-analyze verify"; }
[ -z "$said" ] || { echo "$said" >&2; fail "systemd-analyze has remarks on the service"; }

zip="dist/talvek-$version-win64.zip"
listed=$(unzip -Z1 "$zip")
for file in talvek.exe README.md LICENSE.txt licences/CLI11.txt licences/Chart.js.txt \
  licences/GCC-runtime.txt licences/mingw-w64.txt; do
  grep -qxF "talvek-$version/$file" <<<"$listed" || { echo "$zip: no $file" >&2; exit 1; }
done
echo "packages: $(cd dist && echo *) checked; the packaged program measured on both servers; its service verified"
