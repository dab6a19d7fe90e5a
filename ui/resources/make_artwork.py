#!/usr/bin/env python3
"""Draws the program's 32 x 32 artwork: a text page turning into a PDF.

Writes quorvel-pdf.png (window and menu icon, transparent around the page)
and banner.png (the same page on white, for the window's banner). Both are
palette images of at most 256 colours. Run it again after changing the drawing.
"""
import struct
import zlib
from pathlib import Path

PALETTE = [
    (255, 255, 255),  # 0 background (transparent in the icon)
    (60, 64, 72),     # 1 page outline
    (252, 252, 250),  # 2 page
    (214, 218, 224),  # 3 folded corner
    (120, 136, 160),  # 4 text lines
    (200, 30, 40),    # 5 ribbon
    (255, 255, 255),  # 6 ribbon letters
    (150, 20, 28),    # 7 ribbon shadow
]

GLYPHS = {  # 3 x 5 letters
    "P": ["111", "101", "111", "100", "100"],
    "D": ["110", "101", "101", "101", "110"],
    "F": ["111", "100", "110", "100", "100"],
}


def draw():
    px = [[0] * 32 for _ in range(32)]
    left, top, right, bottom, fold = 5, 2, 25, 29, 7
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:  # cut corner
                continue
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            px[y][x] = 1 if edge else 2
    for y in range(top + 1, top + fold):  # the fold, seen from the back
        for x in range(right - fold + 1, right - fold + 1 + (y - top)):
            px[y][x] = 3
    for y in range(top + fold, top + fold + 1):
        for x in range(right - fold, right + 1):
            px[y][x] = 1
    for x in range(right - fold, right - fold + 1):
        for y in range(top, top + fold + 1):
            px[y][x] = 1
    for row, length in ((6, 10), (9, 14), (12, 12), (15, 15), (18, 9)):
        for x in range(left + 3, left + 3 + length):
            px[row][x] = 4
    for y in range(21, 28):  # ribbon across the page's foot, past its edges
        for x in range(2, 30):
            px[y][x] = 7 if y == 27 else 5
    x0 = 10
    for letter in "PDF":
        for dy, bits in enumerate(GLYPHS[letter]):
            for dx, bit in enumerate(bits):
                if bit == "1":
                    px[22 + dy][x0 + dx] = 6
        x0 += 4
    return px


def png(path, pixels, transparent):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(row) for row in pixels)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 3, 0, 0, 0))
    data += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    if transparent:
        data += chunk(b"tRNS", b"\0")
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    Path(path).write_bytes(data)


here = Path(__file__).resolve().parent
pixels = draw()
png(here / "quorvel-pdf.png", pixels, transparent=True)
png(here / "banner.png", pixels, transparent=False)
