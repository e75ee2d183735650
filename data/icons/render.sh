#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the PNG sizes of the application icon from tarnvik.svg (ImageMagick).
# The PNGs are committed, so building needs no SVG renderer.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  convert -background none -density 384 tarnvik.svg -resize "${size}x${size}" \
    -define png:exclude-chunks=date,time -strip "PNG32:tarnvik-${size}.png"
done
# The Windows program icon: the sizes Windows shows, in one .ico.
convert tarnvik-16.png tarnvik-24.png tarnvik-32.png tarnvik-48.png tarnvik-64.png \
  tarnvik-128.png tarnvik-256.png tarnvik.ico
