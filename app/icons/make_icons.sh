#!/usr/bin/env bash
# Draws the program's own icons (a card in a binder) at 16 and 32 pixels with
# ImageMagick. Run it by hand after changing it; its output is committed.
set -euo pipefail
cd "$(dirname "$0")"
draw() {  # name colour
  local name=$1 colour=$2
  for s in 32 16; do
    local k=$((s / 16))
    convert -size ${s}x${s} xc:none \
      -fill "$colour" -stroke black -strokewidth 1 \
      -draw "roundrectangle $((2*k)),$((4*k)) $((s-2*k-1)),$((s-4*k-1)) $((2*k)),$((2*k))" \
      -fill white -stroke none \
      -draw "rectangle $((4*k)),$((7*k)) $((9*k)),$((11*k))" \
      -fill "#ffd24a" -draw "rectangle $((10*k)),$((7*k)) $((s-4*k-1)),$((8*k))" \
      -fill white -draw "rectangle $((10*k)),$((10*k)) $((s-5*k-1)),$((10*k+k-1))" \
      PNG32:"$name-$s.png"
  done
  convert "$name-16.png" "$name-32.png" "$name.ico"
  rm -f "$name-16.png" "$name-32.png"
}
draw app "#1f4e9c"
draw app2 "#2e7d32"
draw app3 "#8e2430"
