#!/usr/bin/env bash
# Remakes the sound pictures the damaged-picture table cuts and breaks, with
# ImageMagick, from the conversion tests' 60 x 36 picture: one of each kind
# a user may give for a texture entry, as common programs save them. Run
# from anywhere; writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
src=../textures/pic60.png
convert $src -strip -define png:exclude-chunks=date,time plain.png
convert $src -strip -define png:exclude-chunks=date,time -interlace PNG interlaced.png
convert $src -strip -quality 85 baseline.jpg
convert $src -strip -quality 85 -interlace JPEG progressive.jpg
convert $src -strip -colors 64 plain.gif
convert $src -strip -colors 64 -interlace GIF interlaced.gif
convert $src -strip -quality 80 lossy.webp
convert $src -strip -define webp:lossless=true lossless.webp
convert $src -strip BMP3:plain.bmp
convert $src -strip -colors 64 -type Palette -compress RLE BMP3:rle8.bmp
convert $src -strip -compress RLE rle.tga
