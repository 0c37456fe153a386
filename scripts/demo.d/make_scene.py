#!/usr/bin/python3
"""Draws the sample banner's picture: an island under a sun, at 200 x 179 pixels (scene.png) and
with twice the pixels (scene@2x.png). The 2x picture is drawn with 3 x 3 samples a pixel; the 1x
picture is its 2 x 2 blocks averaged, so both show the same drawing.
    scripts/demo.d/make_scene.py <folder>
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 200, 179  # in 1x pixels; the shapes below are in these units
SKY_TOP, SKY_LOW = (0xdf, 0xf3, 0xff), (0xa9, 0xdc, 0xf8)
SEA_TOP, SEA_LOW = (0x8f, 0xcf, 0xf2), (0x4a, 0xa3, 0xd8)
HORIZON = 112


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def hill(x, left, right, top, base):
    """Height of a rounded hill between left and right, peaking at `top`."""
    if not left <= x <= right:
        return base
    return base - (base - top) * math.sin(math.pi * (x - left) / (right - left)) ** 1.5


def colour(x, y):
    if y < HORIZON:
        c = mix(SKY_TOP, SKY_LOW, y / HORIZON)
        d = math.hypot(x - 160, y - 36)
        if d <= 28:
            c = mix(c, (0xff, 0xf3, 0xb0), 0.35 if d > 20 else 1.0)
        for cx, cy, rx, ry in ((70, 30, 26, 8), (88, 24, 16, 9), (20, 56, 16, 5)):
            if in_ellipse(x, y, cx, cy, rx, ry):
                c = mix(c, (255, 255, 255), 0.9)
        # the island: two hills, a stem with three leaves
        if y >= hill(x, 30, 200, 70, HORIZON):
            c = (0x5b, 0xb3, 0x46)
        if y >= hill(x, 50, 190, 86, HORIZON):
            c = (0x7c, 0xc9, 0x4f)
        if abs(x - 120) <= 1.2 and 50 <= y <= 88:
            c = (0x3f, 0x8f, 0x2c)
        for cx, cy, angle in ((106, 40, -30), (134, 46, 30), (120, 47, 0)):
            a = math.radians(angle)
            dx, dy = x - cx, y - cy
            u, v = dx * math.cos(a) + dy * math.sin(a), -dx * math.sin(a) + dy * math.cos(a)
            if (u / 3.2) ** 2 + (v / 6) ** 2 <= 1:
                c = (0xe9, 0xc0, 0x4a)
        return c
    c = mix(SEA_TOP, SEA_LOW, (y - HORIZON) / (HEIGHT - HORIZON))
    for wx, wy in ((20, 168), (70, 132), (140, 152)):
        if wx <= x <= wx + 40:
            crest = wy - 2.5 * math.sin(math.pi * (x - wx) / 20) ** 2
            if abs(y - crest) <= 1:
                c = mix(c, (255, 255, 255), 0.7)
    return c


def draw(scale, samples):
    rows = []
    for py in range(HEIGHT * scale):
        row = []
        for px in range(WIDTH * scale):
            acc = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour((px + (sx + 0.5) / samples) / scale, (py + (sy + 0.5) / samples) / scale)
                    for i in range(3):
                        acc[i] += c[i]
            row.append(tuple(a / samples ** 2 for a in acc))
        rows.append(row)
    return rows


def halve(rows):
    out = []
    for y in range(0, len(rows), 2):
        out.append([tuple(sum(rows[y + dy][x + dx][i] for dy in (0, 1) for dx in (0, 1)) / 4 for i in range(3))
                    for x in range(0, len(rows[0]), 2)])
    return out


def write_png(path, rows):
    raw = b"".join(b"\0" + bytes(int(round(v)) for p in row for v in p) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    twice = draw(2, 3)
    write_png(os.path.join(folder, "scene@2x.png"), twice)
    write_png(os.path.join(folder, "scene.png"), halve(twice))


if __name__ == "__main__":
    main()
