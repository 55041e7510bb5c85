#!/usr/bin/python3
"""Draws the raw sample pictures of the sample product, which the media
builder then writes as GIF through QUARDEN:

  SUNSET.PPM  160 x 100, 24 bits: a sunset over the sea (the writer reduces
              it to 256 colours)
  TILES.BMP    90 x 60, 8 bits with a 24-colour palette: written as GIF at
              its own bit count, it comes back pixel for pixel

Usage: pictures.py OUTDIR"""
import math
import os
import struct
import sys


def sunset(width=160, height=100):
    horizon = height * 3 // 5
    sun_x, sun_y, sun_r = width * 0.62, horizon - 14, 13
    rows = []
    for y in range(height):  # top row first, as PPM stores it
        row = bytearray()
        for x in range(width):
            if y < horizon:
                t = y / horizon
                r, g, b = 40 + 215 * t, 30 + 110 * t, 110 - 70 * t
                d = math.hypot(x - sun_x, y - sun_y)
                if d < sun_r:
                    r, g, b = 255, 225 - d * 3, 90
                elif d < sun_r + 8:
                    glow = 1 - (d - sun_r) / 8
                    r, g = r + (255 - r) * glow, g + (200 - g) * glow
            else:
                t = (y - horizon) / (height - horizon)
                wave = 0.5 + 0.5 * math.sin(x / 5.0 + y * 1.7)
                r, g, b = 90 - 60 * t + 40 * wave, 60 - 30 * t + 20 * wave, 120 - 40 * t
                if abs(x - sun_x) < sun_r * (1 - t) and wave > 0.55:
                    r, g, b = 250, 190, 90  # the sun's path on the water
            row += bytes(max(0, min(255, int(v))) for v in (r, g, b))
        rows.append(bytes(row))
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)


def tiles(width=90, height=60):
    palette = []
    for i in range(24):
        hue = i / 24.0
        r = int(127 + 127 * math.cos(2 * math.pi * hue))
        g = int(127 + 127 * math.cos(2 * math.pi * (hue - 1 / 3)))
        b = int(127 + 127 * math.cos(2 * math.pi * (hue - 2 / 3)))
        palette.append((r, g, b))
    stride = (width + 3) // 4 * 4
    pixels = bytearray()
    for y in range(height):  # bottom row first, as BMP stores it
        row = bytearray()
        for x in range(width):
            tile = (x // 10 + y // 10) % 12
            row.append(tile * 2 + ((x + y) % 7 == 0))
        pixels += row + bytes(stride - width)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + bytes(4 * (256 - 24))
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + colours + bytes(pixels)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "SUNSET.PPM"), "wb") as f:
        f.write(sunset())
    with open(os.path.join(out, "TILES.BMP"), "wb") as f:
        f.write(tiles())


if __name__ == "__main__":
    main()
