# Sourced by the scripts that need a screen of their own: starts Xvfb on the
# first free display from FIRST on, points DISPLAY at it, waits until it
# answers (within 30 s), and leaves its process ID in xvfb for the caller to end.
#   source scripts/private-display.sh FIRST
display=""
for n in $(seq "$1" $(($1 + 19))); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 300); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "private-display.sh: no X server answers on \"$display\"" >&2
  return 1
fi
