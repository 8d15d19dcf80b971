#!/usr/bin/env bash
# What `cmake --install` puts in place from build/: the program, its menu
# entry and its manual page, each read by the tool that reads it; none may
# have anything to say.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null

version=$("$prefix/bin/talvek" --version)
[[ "$version" == "talvek "[0-9]* ]] || { echo "installed program: '$version'" >&2; exit 1; }
said=$(desktop-file-validate "$prefix/share/applications/talvek.desktop" 2>&1) || true
[ -z "$said" ] || { echo "menu entry: $said" >&2; exit 1; }
said=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/talvek.1" 2>&1 >/dev/null) || true
[ -z "$said" ] || { echo "manual page: $said" >&2; exit 1; }
MANWIDTH=80 man -l "$prefix/share/man/man1/talvek.1" 2>/dev/null | grep -q -- "--calibration F" \
  || { echo "manual page: no options rendered" >&2; exit 1; }
[ -f "$prefix/share/pixmaps/talvek.xpm" ] || { echo "no icon" >&2; exit 1; }
echo "installed: $version, menu entry and manual page read without remarks"
