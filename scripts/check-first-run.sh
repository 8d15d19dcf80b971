#!/usr/bin/env bash
# The first run of a new user: a fresh clone of the committed sources,
# started with ./scripts/run.sh on a private Xvfb display. The window must
# appear within five minutes; prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
source scripts/private-display.sh 60
meter=""
cleanup() {
  [ -n "$meter" ] && kill -- "-$meter" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q . "$work/talvek"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
began=$(now_ms)
setsid "$work/talvek/scripts/run.sh" >"$work/run.log" 2>&1 &
meter=$!
# Asking the X server for the window takes a process each time: while the
# program is being built, that would take a fifth of the processor from the
# build, so the window is looked for once the program exists.
until [ -x "$work/talvek/build/app/talvek" ] &&
  xdotool search --name "TALVEK-TESLAMETR" >/dev/null 2>&1; do
  if ! kill -0 "$meter" 2>/dev/null || [ $(($(now_ms) - began)) -gt 300000 ]; then
    echo "first run: no window" >&2
    tail -20 "$work/run.log" >&2
    exit 1
  fi
  sleep 0.2
done
window=$(now_ms)
built=$(($(stat -c %Y "$work/talvek/build/app/talvek") * 1000))
echo "first run, fresh clone to the window: $(((window - began + 500) / 1000)) s" \
  "(the program built after $(((built - began + 500) / 1000)) s)"
