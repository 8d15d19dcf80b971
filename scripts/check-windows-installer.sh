#!/usr/bin/env bash
# The Windows installer as a user runs it, under Wine: silently installed,
# the installed program measures a fed level, silently uninstalled. Run by
# scripts/test-windows.sh, which gives it a display and the Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
setup="dist/talvek-$version-setup.exe"
folder="$WINEPREFIX/drive_c/Program Files/TALVEK"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVEK Teslameter.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\talvek'
fail() { echo "$setup: $*" >&2; exit 1; }
registered() { timeout 60 wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | grep "$1"; }

timeout 120 wine "$setup" /S
timeout 60 wineserver -w
[ -f "$folder/talvek.exe" ] || fail "no program installed"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
unzip -p "dist/talvek-$version-win64.zip" "talvek-$version/talvek.exe" | cmp - "$folder/talvek.exe" \
  || fail "the installed program is not the zip's"
registered DisplayVersion | grep -q "$version" || fail "no uninstaller registered"
registered QuietUninstallString | grep -q 'uninstall.exe" /S' || fail "no quiet uninstall"

ran=$(TALVEK_PROGRAM_UNDER_TEST="$folder/talvek.exe" ctest --test-dir build -V \
  -R '^WineMeter\.ShowsNeedleDigitsAndUnitOfTwoRanges$' 2>&1) \
  || { echo "$ran" >&2; fail "the installed program failed its test"; }
grep -F "started: " <<<"$ran" | grep -qF " $PWD/scripts/wine-run.sh $folder/talvek.exe" \
  || { echo "$ran" >&2; fail "the installed program was not the one tested"; }

# The uninstaller copies itself away and returns: Wine's end is waited for.
timeout 120 wine "$folder/uninstall.exe" /S
timeout 60 wineserver -w
[ ! -e "$folder" ] || fail "the program's folder is still there: $(ls "$folder")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
if registered DisplayName >/dev/null; then fail "still registered"; fi
timeout 30 wineserver -w
echo "installer: installed silently, measured, uninstalled"
