#!/usr/bin/env bash
# Renders the application icon's PNG sizes from the SVG (run by hand after changing the
# artwork; needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" vorn-status-display.svg -o "vorn-status-display-$size.png"
done
