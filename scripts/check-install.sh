#!/usr/bin/env bash
# What `cmake --install` puts in place from build/: the program, its menu
# entry, its icons, its AppStream metainfo and its manual page, each read by
# the tool that reads it; none may have anything to say.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null

version=$("$prefix/bin/talvek" --version)
# Built from a clone, the version also says what git describes.
project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
[[ "$version" == "talvek $project (git "*")" ]] || { echo "installed program: '$version'" >&2; exit 1; }
said=$(desktop-file-validate "$prefix/share/applications/talvek.desktop" 2>&1) || true
[ -z "$said" ] || { echo "menu entry: $said" >&2; exit 1; }
said=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/talvek.1.gz" 2>&1 >/dev/null) || true
[ -z "$said" ] || { echo "manual page: $said" >&2; exit 1; }
MANWIDTH=80 man -l "$prefix/share/man/man1/talvek.1.gz" 2>/dev/null | grep -- "--calibration F" >/dev/null \
  || { echo "manual page: no options rendered" >&2; exit 1; }
said=$(appstreamcli validate --no-net --pedantic \
  "$prefix/share/metainfo/org.talvek.teslameter.metainfo.xml" 2>&1) || { echo "$said" >&2; exit 1; }
[[ "$said" != *[EWIP]:* ]] || { echo "metainfo: $said" >&2; exit 1; }
icons="$prefix/share/icons/hicolor"
[ -f "$icons/scalable/apps/talvek.svg" ] || { echo "no scalable icon" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  found=$(identify -format '%wx%h' "$icons/${size}x${size}/apps/talvek.png" 2>&1) || true
  [ "$found" = "${size}x${size}" ] || { echo "icon ${size}x${size}: $found" >&2; exit 1; }
done
echo "installed: $version; menu entry, icons, metainfo and manual page without remarks"
