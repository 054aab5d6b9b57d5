#!/usr/bin/env bash
# Draws the program icon (a folder with a round "keep a copy" arrow) at 16, 20, 24, 32 and
# 48 pixels for the windows and the tray (20 and 24 are the small icon at 125% and 150%),
# and at 64, 128 and 256 for the desktop's menus and Explorer's large views, with
# ImageMagick; pellmora.svg is the same drawing for scalable icon themes. Each size is drawn eight times larger on a 48-unit grid and
# scaled down, with strokes widened for the small sizes so they stay visible.
set -euo pipefail
cd "$(dirname "$0")"

draw() {
    local size=$1 outline=$2 arrow=$3
    local scale=$((size * 8))
    local unit head
    unit=$(awk "BEGIN { print $scale / 48 }")
    head=$(awk "BEGIN { print $arrow / 3 }")
    convert -size ${scale}x${scale} xc:none -draw "
        affine $unit 0 0 $unit 0 0
        stroke #7a4e0c stroke-width $outline stroke-linejoin round
        fill #d99a2b path 'M 3 11 L 17 11 L 20 15 L 45 15 L 45 41 L 3 41 Z'
        fill #f4c04e path 'M 3 19 L 45 19 L 45 41 L 3 41 Z'
        fill none stroke #1d7f3a stroke-width $arrow stroke-linecap round
        path 'M 27.5 23.5 A 7.5 7.5 0 1 0 31.4 31.5'
        stroke #1d7f3a stroke-width $head fill #1d7f3a stroke-linejoin miter
        path 'M 26.5 31.5 L 36.5 31.5 L 31.5 25 Z'
    " -filter Box -resize ${size}x${size} "PNG32:pellmora-$size.png"
}

draw 48 1.5 3.5
draw 32 2 4.5
draw 16 3 6
draw 20 2.5 5.5
draw 24 2.5 5
draw 64 1.5 3.5
draw 128 1.5 3.5
draw 256 1.5 3.5

# The Windows edition's icon resource holds the window and tray sizes and the large ones in
# one file; the 256-pixel image is stored as PNG inside it, as Windows expects.
convert pellmora-16.png pellmora-20.png pellmora-24.png pellmora-32.png pellmora-48.png \
    pellmora-64.png pellmora-256.png pellmora.ico
