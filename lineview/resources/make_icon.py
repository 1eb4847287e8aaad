#!/usr/bin/env python3
"""Draws the lineview icon: a white window seen in perspective, its cyan
title bar at the top, receding to the right.

Writes lineview.ico (32x32 in 2 colours, 32x32 in 16 colours, 16x16 in 16
colours) and lineview-32.png / lineview-16.png (the 16-colour images with
transparency) next to this script. Standard library only; run it again after
changing the drawing and commit its output.
"""
import os
import struct
import zlib

# The 16-colour palette of classic icons.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, TEAL, SILVER, GREY, CYAN, WHITE = 0, 4, 6, 7, 8, 14, 15
TRANSPARENT = None


def lerp(a, b, t):
    return a + (b - a) * t


def draw(size, mono):
    """Returns size x size palette indices (None where transparent)."""
    s = size / 32.0
    # The window's outline: left edge near, right edge far (shorter).
    left, right = 2.0 * s, 28.0 * s
    top_l, bottom_l = 3.0 * s, 27.0 * s
    top_r, bottom_r = 8.0 * s, 22.0 * s
    title_l, title_r = 6.0 * s, 4.0 * s
    shadow = max(1.0, 2.0 * s)

    def edges(px):
        t = (px - left) / (right - left)
        top = lerp(top_l, top_r, t)
        return t, top, lerp(bottom_l, bottom_r, t), top + lerp(title_l, title_r, t)

    def inside(px, py):
        if px < left or px > right:
            return False
        _, top, bottom, _ = edges(px)
        return top <= py <= bottom

    img = [[TRANSPARENT] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            if inside(px, py):
                near_edge = any(not inside(px + dx, py + dy)
                                for dx, dy in ((-0.75, 0), (0.75, 0), (0, -0.75), (0, 0.75)))
                t, top, bottom, title_bottom = edges(px)
                if near_edge:
                    img[y][x] = BLACK
                elif py < title_bottom - 0.5:
                    img[y][x] = BLACK if mono else CYAN
                elif py < title_bottom + 0.5:
                    img[y][x] = BLACK  # line under the title bar
                else:
                    img[y][x] = WHITE
            elif inside(px - shadow, py - shadow) and not mono:
                img[y][x] = GREY

    # Details inside the window, placed along the perspective.
    def at(u, v):
        """Pixel at fraction u across the window and v down its client area."""
        px = lerp(left, right, u)
        _, top, bottom, title_bottom = edges(px)
        return int(px), int(lerp(title_bottom + 1, bottom - 1, v))

    # The system-menu box at the left of the title bar.
    if size >= 32:
        for y in range(int(5 * s) + 1, int(5 * s) + 3):
            for x in range(int(4 * s), int(4 * s) + 3):
                img[y][x] = WHITE if mono else NAVY
    # Two rows of text in the client area.
    rows = (0.25, 0.55) if size >= 32 else (0.4,)
    for v in rows:
        for k in range(int(20 * s)):
            u = 0.12 + 0.7 * k / (20 * s)
            x, y = at(u, v)
            if img[y][x] == WHITE:
                img[y][x] = BLACK if mono else (NAVY if v < 0.3 else TEAL)
    return img


def bmp_rows(img, bits):
    """XOR bitmap rows, bottom-up, each padded to 32 bits."""
    out = b""
    for row in reversed(img):
        acc, nbits, data = 0, 0, bytearray()
        for p in row:
            if bits == 1:
                value = 1 if p == WHITE else 0
            else:
                value = 0 if p is TRANSPARENT else p
            acc = (acc << bits) | value
            nbits += bits
            if nbits == 8:
                data.append(acc)
                acc, nbits = 0, 0
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def mask_rows(img):
    out = b""
    for row in reversed(img):
        data = bytearray()
        for i in range(0, len(row), 8):
            byte = 0
            for p in row[i:i + 8]:
                byte = (byte << 1) | (1 if p is TRANSPARENT else 0)
            data.append(byte)
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def ico_image(img, bits):
    size = len(img)
    palette = [(0, 0, 0), (255, 255, 255)] if bits == 1 else PALETTE16
    xor, mask = bmp_rows(img, bits), mask_rows(img)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + pal + xor + mask


def write_ico(path, images):
    """images: list of (img, bits)."""
    blobs = [ico_image(img, bits) for img, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (img, bits), blob in zip(images, blobs):
        size = len(img)
        out += struct.pack("<BBBBHHII", size, size, 1 << bits, 0, 1, bits,
                           len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def write_png(path, img):
    size = len(img)
    raw = b""
    for row in img:
        raw += b"\0"
        for p in row:
            raw += bytes(PALETTE16[p] + (255,)) if p is not TRANSPARENT else b"\0\0\0\0"

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    mono32, colour32, colour16 = draw(32, True), draw(32, False), draw(16, False)
    write_ico(os.path.join(here, "lineview.ico"),
              [(mono32, 1), (colour32, 4), (colour16, 4)])
    write_png(os.path.join(here, "lineview-32.png"), colour32)
    write_png(os.path.join(here, "lineview-16.png"), colour16)


if __name__ == "__main__":
    main()
