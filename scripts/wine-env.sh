# Sourced: a private Wine prefix for the Windows build, made on first use,
# and the settings every Wine process here runs with. DISPLAY must already
# name the X display that Wine's first process will keep.
wine_prefix_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-win/wine"
export WINEPREFIX="$wine_prefix_dir"
export WINEDEBUG=-all
export WINEARCH=win64
# No offer to download the .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="

# One step of setting up a prefix: Wine's own start-up can fail once on a
# loaded machine, so a failed step is tried once more after Wine has ended;
# a second failure stops the caller with what the step printed.
wine_step() {
  local log="$WINEPREFIX.setup.log" status
  for attempt in 1 2; do
    status=0
    "$@" >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    echo "wine-env.sh: $* failed with $status (attempt $attempt):" >&2
    tail -n 20 "$log" >&2
    timeout 30 wineserver -k >/dev/null 2>&1 || true
  done
  return "$status"
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine_step timeout 180 wineboot --init
  # Windows of their own frame, not the window manager's: closing is then
  # not held up by Wine waiting for a manager that Xvfb does not have.
  wine_step timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  wine_step timeout 60 wineserver -w
fi
# The faces Windows itself has: Symbol, Marlett for the frame's buttons,
# Tahoma for menus and boxes.
for font in /usr/share/wine/fonts/*.ttf; do
  ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done
