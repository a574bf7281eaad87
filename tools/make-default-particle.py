#!/usr/bin/env python3
"""Writes the default particle image, data/textures/TaDefaultParticle.png.

A 64 x 64 RGBA picture of a soft round spot: white everywhere (so that filtering never pulls a dark
fringe in), alpha (1 - r^2)^2 where r is the distance of the pixel's centre from the picture's centre
over half the side, 0 from r = 1 outwards. The particle effect multiplies its colour by this image,
or (without USE_TEX_COLOR) takes only alpha times luminance from it.

    python3 tools/make-default-particle.py                 # writes data/textures/TaDefaultParticle.png
    python3 tools/make-default-particle.py OUT.png [SIDE]  # another file, or another size

Only the standard library: the PNG is written with zlib.
"""

import os
import struct
import sys
import zlib

SIDE = 64


def alpha(x, y, side):
    """The spot's alpha (0..255) at pixel (x, y)."""
    half = side / 2.0
    dx = (x + 0.5 - half) / half
    dy = (y + 0.5 - half) / half
    falloff = max(0.0, 1.0 - (dx * dx + dy * dy))
    return int(round(255.0 * falloff * falloff))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def spot_png(side):
    rows = bytearray()
    for y in range(side):
        rows.append(0)  # filter: none
        for x in range(side):
            rows += bytes((255, 255, 255, alpha(x, y, side)))
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = argv[1] if len(argv) > 1 else os.path.join(root, "data", "textures", "TaDefaultParticle.png")
    side = int(argv[2]) if len(argv) > 2 else SIDE
    if side < 2:
        sys.exit("the side must be at least 2 pixels")
    with open(out, "wb") as f:
        f.write(spot_png(side))
    print(out)


if __name__ == "__main__":
    main(sys.argv)
