#!/usr/bin/env bash
# Runs a Windows program under Wine with a bound on its time. The prefix,
# the display and Wine's settings come from scripts/wine-env.sh.
exec timeout --kill-after=5 "${TALVEK_WINE_TIMEOUT:-120}" wine "$@"
