# Sourced: a private Wine prefix for the Windows build, made on first use,
# and the settings every Wine process here runs with. DISPLAY must already
# name the X display that Wine's first process will keep.
wine_prefix_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-win/wine"
export WINEPREFIX="$wine_prefix_dir"
export WINEDEBUG=-all
export WINEARCH=win64
# No offer to download the .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  timeout 180 wineboot --init >/dev/null 2>&1
  # Windows of their own frame, not the window manager's: closing is then
  # not held up by Wine waiting for a manager that Xvfb does not have.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w
fi
# The faces Windows itself has: Symbol, Marlett for the frame's buttons,
# Tahoma for menus and boxes.
for font in /usr/share/wine/fonts/*.ttf; do
  ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done
