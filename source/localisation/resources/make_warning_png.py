#!/usr/bin/env python3
"""Draws warning.png: a yellow warning triangle with a black exclamation mark on a transparent
background, 56 x 55 pixels, RGBA with 8 bits per channel, not interlaced.

Standard library only (zlib and struct write the PNG). Each pixel is sampled 8 x 8 times inside
its square, so the edges are smooth. Run it from anywhere:

    python3 make_warning_png.py [output.png]     (default: warning.png beside this script)
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 56, 55
SAMPLES = 8  # per axis and pixel

# The triangle is an inner triangle grown by CORNER pixels in every direction, which rounds its
# corners. BORDER is the width of the darker rim inside the outline.
INNER_TRIANGLE = ((28.0, 7.0), (5.5, 48.5), (50.5, 48.5))
CORNER = 4.0
BORDER = 2.0

RIM = (178, 128, 0)        # dark amber outline
YELLOW_TOP = (255, 222, 60)
YELLOW_BOTTOM = (250, 190, 0)
BLACK = (0, 0, 0)

# The exclamation mark: a bar tapering from the top to the bottom, and a round dot.
BAR_TOP, BAR_BOTTOM = (28.0, 20.0), (28.0, 35.5)
BAR_RADIUS_TOP, BAR_RADIUS_BOTTOM = 3.3, 2.3
DOT_CENTRE, DOT_RADIUS = (28.0, 42.5), 3.2


def segment_distance(p, a, b):
    """Distance from point p to the segment a-b, and the position (0..1) of the nearest point."""
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)), t


def inside_triangle(p, tri):
    def side(a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
    s = [side(tri[i], tri[(i + 1) % 3]) for i in range(3)]
    return all(v >= 0 for v in s) or all(v <= 0 for v in s)


def triangle_distance(p):
    """Signed distance to the inner triangle: negative inside."""
    d = min(segment_distance(p, INNER_TRIANGLE[i], INNER_TRIANGLE[(i + 1) % 3])[0] for i in range(3))
    return -d if inside_triangle(p, INNER_TRIANGLE) else d


def in_mark(p):
    d, t = segment_distance(p, BAR_TOP, BAR_BOTTOM)
    if d <= BAR_RADIUS_TOP + (BAR_RADIUS_BOTTOM - BAR_RADIUS_TOP) * t:
        return True
    return math.hypot(p[0] - DOT_CENTRE[0], p[1] - DOT_CENTRE[1]) <= DOT_RADIUS


def sample(x, y):
    """Colour and alpha (0 or 1) of one sample point."""
    d = triangle_distance((x, y)) - CORNER
    if d > 0:
        return (0, 0, 0), 0.0
    if d > -BORDER:
        return RIM, 1.0
    if in_mark((x, y)):
        return BLACK, 1.0
    f = (y - 5.0) / 45.0
    return tuple(round(t + (b - t) * f) for t, b in zip(YELLOW_TOP, YELLOW_BOTTOM)), 1.0


def render():
    rows = []
    for py in range(HEIGHT):
        row = bytearray()
        for px in range(WIDTH):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, alpha = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            n = SAMPLES * SAMPLES
            if a == 0:
                row += bytes(4)
            else:
                # The samples were summed premultiplied; PNG stores straight alpha.
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, rows):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8 bits, RGBA, no interlace
    raw = b"".join(b"\x00" + row for row in rows)                    # filter type 0 on every row
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(png_chunk(b"IHDR", header))
        f.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(png_chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "warning.png")
    write_png(out, render())
