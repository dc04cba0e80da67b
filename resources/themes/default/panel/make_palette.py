#!/usr/bin/env python3
"""Writes colorpalette.png, the pen panel's "more colours" button: a hue wheel whose colours
fade to white at the centre, with a grey rim, drawn at 44x44 (22x22 at twice the density).
Pure Python (zlib); run it again after changing the numbers below."""
import colorsys
import math
import os
import struct
import zlib

SIZE = 44
RIM = (0x5A, 0x5A, 0x5A)
SUPERSAMPLE = 4


def sample(x, y):
    """Colour and coverage at a point of the unit square scaled to SIZE."""
    c = SIZE / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy)
    outer, rim = c - 1.0, 1.6
    if r > outer:
        return (0, 0, 0), 0.0
    if r > outer - rim:
        return RIM, 1.0
    hue = (math.atan2(-dy, dx) / (2 * math.pi)) % 1.0
    sat = min(1.0, r / (outer - rim))
    rgb = colorsys.hsv_to_rgb(hue, sat, 1.0)
    return tuple(int(round(v * 255)) for v in rgb), 1.0


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            rgb, a = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
            for i in range(3):
                acc[i] += rgb[i] * a
            acc[3] += a
    if acc[3] == 0:
        return (0, 0, 0, 0)
    alpha = acc[3] / (n * n)
    return tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha * 255)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "colorpalette.png"), "wb") as f:
    f.write(png(SIZE, SIZE, rows))
