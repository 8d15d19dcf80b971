#!/usr/bin/env bash
# Renders the icon's PNG sizes and the Windows .ico from app/icons/talvek.svg
# (needs librsvg2-bin and imagemagick). Run after changing the SVG; the
# results are kept with the sources.
set -euo pipefail
cd "$(dirname "$0")/../app/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" talvek.svg -o "talvek-$size.png"
done
convert talvek-16.png talvek-24.png talvek-32.png talvek-48.png talvek-64.png talvek-256.png talvek.ico
