#!/usr/bin/env bash
# Remakes the textures the conversion tests replace, with ImageMagick: a
# picture with gradients, noise, edges and alpha, and textures of it in the
# formats a game keeps them in. Run from anywhere; writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 64x64 gradient:'#f80'-'#08f' \( -size 64x64 plasma:fractal -seed 5 -blur 0x1 \) -compose overlay \
  -composite -seed 7 -attenuate 0.3 +noise Gaussian -fill white -draw 'rectangle 8,40 30,44' \
  \( -size 64x64 radial-gradient:white-black \) -alpha off -compose copy_opacity -composite -depth 8 pic64.png
convert -size 60x36 gradient:'#2a6'-'#fe4' -seed 9 -attenuate 0.4 +noise Gaussian -fill black \
  -draw 'line 0,18 59,18' -alpha off -depth 8 pic60.png
convert -size 32x32 xc:gray -depth 8 wrong.png
convert pic64.png -define dds:compression=dxt1 -define dds:mipmaps=6 dxt1-mips.dds
convert pic60.png -define dds:compression=dxt1 -define dds:mipmaps=0 dxt1.dds
convert pic64.png -define dds:compression=dxt5 -define dds:mipmaps=6 dxt5-mips.dds
convert pic64.png -define dds:compression=none -define dds:mipmaps=6 argb-mips.dds
convert pic60.png -define dds:compression=none -define dds:mipmaps=0 rgb.dds
convert pic64.png -compress none bottom-up.tga
convert pic60.png -compress none -orient TopLeft top-down.tga
convert pic64.png -compress RLE rle.tga
