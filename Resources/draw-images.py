#!/usr/bin/env python3
"""Draws the editor's two embedded pictures as RGBA PNG files beside this script.

Run once after changing the artwork and commit the PNG files; the build embeds them as they
are. Uses only the standard library, so the output is the same on every machine.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

DARK = (40, 40, 40)
LIGHT = (211, 211, 211)
ACCENT = (161, 44, 5)
HANDLE = (224, 224, 224)


def clamp01(value):
    return 0.0 if value < 0.0 else 1.0 if value > 1.0 else value


class Shape:
    """A filled shape given by its signed distance (negative inside) and a bounding box."""

    def __init__(self, colour, box, distance):
        self.colour = colour
        self.box = box
        self.distance = distance

    def coverage(self, x, y):
        left, top, right, bottom = self.box
        if x < left or x > right or y < top or y > bottom:
            return 0.0
        return clamp01(0.5 - self.distance(x, y))


def rounded_rect(colour, cx, cy, half_w, half_h, radius):
    def distance(x, y):
        qx = abs(x - cx) - (half_w - radius)
        qy = abs(y - cy) - (half_h - radius)
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return Shape(colour, (cx - half_w - 1, cy - half_h - 1, cx + half_w + 1, cy + half_h + 1), distance)


def rounded_frame(colour, cx, cy, half_w, half_h, radius, width):
    inner = rounded_rect(colour, cx, cy, half_w, half_h, radius)
    left, top, right, bottom = inner.box
    pad = width / 2.0 + 1
    return Shape(colour,
                 (left - pad, top - pad, right + pad, bottom + pad),
                 lambda x, y: abs(inner.distance(x, y)) - width / 2.0)


def disc(colour, cx, cy, radius):
    return Shape(colour,
                 (cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1),
                 lambda x, y: math.hypot(x - cx, y - cy) - radius)


def ring(colour, cx, cy, radius, width):
    outer = radius + width
    return Shape(colour,
                 (cx - outer, cy - outer, cx + outer, cy + outer),
                 lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) - width / 2.0)


def line(colour, x0, y0, x1, y1, width):
    def distance(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = clamp01(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2.0

    pad = width + 1
    return Shape(colour, (min(x0, x1) - pad, min(y0, y1) - pad, max(x0, x1) + pad, max(y0, y1) + pad), distance)


def wave(colour, x0, x1, centre_y, amplitude, wavelength, width):
    k = 2.0 * math.pi / wavelength

    def distance(x, y):
        offset = y - (centre_y + amplitude * math.sin(k * (x - x0)))
        slope = amplitude * k * math.cos(k * (x - x0))
        return abs(offset) / math.sqrt(1.0 + slope * slope) - width / 2.0

    pad = amplitude + width
    return Shape(colour, (x0, centre_y - pad, x1, centre_y + pad), distance)


def render(width, height, shapes):
    rows = []
    for y in range(height):
        row = bytearray([0])  # filter type: none
        py = y + 0.5
        for x in range(width):
            px = x + 0.5
            r = g = b = a = 0.0
            for shape in shapes:
                cover = shape.coverage(px, py)
                if cover <= 0.0:
                    continue
                sr, sg, sb = shape.colour
                out_a = cover + a * (1.0 - cover)
                r = (sr * cover + r * a * (1.0 - cover)) / out_a
                g = (sg * cover + g * a * (1.0 - cover)) / out_a
                b = (sb * cover + b * a * (1.0 - cover)) / out_a
                a = out_a
            row += bytes((round(r), round(g), round(b), round(a * 255.0)))
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(name, width, height, shapes):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    pixels = zlib.compress(render(width, height, shapes), 9)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")

    with open(os.path.join(HERE, name), "wb") as file:
        file.write(data)
    print(name, width, "x", height, len(data), "bytes")


def product_logo():
    """A dark plate with strings running across a grid of pickups, under an accent bar."""
    width, height = 764, 532
    shapes = [rounded_rect(DARK, width / 2, height / 2, width / 2 - 6, height / 2 - 6, 48)]

    strings, rows = 8, 6
    left, right, top, bottom = 110.0, 654.0, 90.0, 360.0
    for s in range(strings):
        y = top + (bottom - top) * s / (strings - 1)
        shapes.append(line(LIGHT, left - 50, y, right + 50, y, 3 + s * 0.6))
    for r in range(rows):
        x = left + (right - left) * r / (rows - 1)
        for s in range(strings):
            y = top + (bottom - top) * s / (strings - 1)
            shapes.append(disc(ACCENT, x, y, 11))

    shapes.append(rounded_rect(ACCENT, width / 2, 440, 260, 20, 20))
    shapes.append(disc(HANDLE, width / 2 + 90, 440, 30))
    return width, height, shapes


def logo_strip():
    """Three emblems side by side on a clear ground: a ring, a framed wave and a fan of lines."""
    width, height = 777, 329
    cy = height / 2
    shapes = [
        ring(LIGHT, 130, cy, 95, 18),
        disc(ACCENT, 130, cy, 40),
        rounded_frame(LIGHT, 388, cy, 115, 105, 30, 16),
        wave(ACCENT, 303, 473, cy, 35, 85, 14),
    ]
    for i in range(5):
        angle = math.radians(-40 + 20 * i)
        shapes.append(line(LIGHT if i % 2 else ACCENT,
                           650, cy + 95,
                           650 + 160 * math.sin(angle), cy + 95 - 160 * math.cos(angle), 16))
    return width, height, shapes


if __name__ == "__main__":
    write_png("logos.png", *logo_strip())
    write_png("HalvoraStudioLogo.png", *product_logo())
