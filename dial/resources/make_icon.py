#!/usr/bin/env python3
"""Draws the dial demo's icon IDI_DIAL (standard library only).

Writes idi_dial.ico (two 32x32 images: a 16-colour one that is entirely
transparent, and a 256-colour one), idi_dial-32.png (the 256-colour image)
and idi_dial-16.png (the same at half size, for desktop menus). The picture: a large red desk telephone behind a small yellow
push-button telephone standing on a grey box with small coloured lamps,
on a transparent background.

Run: python3 make_icon.py   (writes next to this script)
"""
import os
import struct
import zlib

SIZE = 32

# Palette of the 256-colour image; index 0 is the transparent background.
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (32, 16, 16),     # 1 outline
    (150, 0, 0),      # 2 dark red
    (220, 20, 20),    # 3 red
    (255, 110, 100),  # 4 light red
    (255, 220, 0),    # 5 yellow
    (190, 150, 0),    # 6 dark yellow
    (128, 128, 128),  # 7 grey
    (80, 80, 80),     # 8 dark grey
    (200, 200, 200),  # 9 light grey
    (255, 255, 255),  # 10 white
    (0, 200, 0),      # 11 green lamp
    (30, 80, 255),    # 12 blue lamp
    (255, 40, 40),    # 13 red lamp
    (255, 160, 0),    # 14 orange lamp
]

px = [[0] * SIZE for _ in range(SIZE)]


def put(x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        px[y][x] = c


def rect(x0, y0, x1, y1, fill, edge=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            border = x in (x0, x1) or y in (y0, y1)
            put(x, y, edge if (edge is not None and border) else fill)


def trapezoid(y0, y1, top, bottom, fill, edge):
    """Rows y0..y1; the left/right edges run from top=(l, r) to bottom=(l, r)."""
    for y in range(y0, y1 + 1):
        t = (y - y0) / max(1, y1 - y0)
        left = round(top[0] + (bottom[0] - top[0]) * t)
        right = round(top[1] + (bottom[1] - top[1]) * t)
        for x in range(left, right + 1):
            border = x in (left, right) or y in (y0, y1)
            put(x, y, edge if border else fill)


def disc(cx, cy, r, fill, edge=None):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= r * r + r:
                inner = d <= (r - 1) * (r - 1) + (r - 1)
                put(x, y, fill if (inner or edge is None) else edge)


# --- the large red desk telephone, behind ---------------------------------
trapezoid(9, 23, (6, 20), (1, 25), 3, 1)           # body
for x in range(3, 24):                              # shading along the foot
    put(x, 22, 2)
rect(2, 3, 24, 6, 3, 1)                             # handset grip
rect(1, 5, 7, 9, 3, 1)                              # ear piece
rect(19, 5, 25, 9, 3, 1)                            # mouth piece
for x in range(4, 23):                              # highlight on the grip
    put(x, 4, 4)
disc(11, 15, 5, 10, 1)                              # dial face
disc(11, 15, 2, 9, 8)                               # dial centre
for (x, y) in ((11, 11), (14, 12), (15, 15), (8, 12), (7, 15), (8, 18)):
    put(x, y, 2)                                    # finger holes

# --- the grey box the small telephone stands on ---------------------------
rect(13, 23, 31, 31, 7, 1)
for x in range(14, 31):
    put(x, 24, 9)                                   # lit top edge
for (x, c) in ((15, 13), (19, 11), (23, 5), (27, 12)):
    rect(x, 27, x + 1, 28, c)                       # the lamps
for x in range(14, 31):
    put(x, 30, 8)

# --- the small yellow push-button telephone -------------------------------
trapezoid(15, 22, (17, 28), (15, 30), 5, 1)         # body
rect(15, 12, 30, 14, 5, 1)                          # handset
rect(14, 13, 18, 16, 5, 1)
rect(27, 13, 31, 16, 5, 1)
for x in range(17, 29):
    put(x, 21, 6)
for row in range(3):                                # the keypad
    for col in range(3):
        put(19 + 3 * col, 16 + 2 * row, 8)


# --- writers ---------------------------------------------------------------
def bmp_entry(bits, palette, index_of):
    """One ICO image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask."""
    colours = len(palette)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, bits, 0, 0, 0, 0,
                         colours, 0)
    pal = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in palette)
    xor = b''
    mask = b''
    for y in reversed(range(SIZE)):                 # bottom-up rows
        row = [index_of(x, y) for x in range(SIZE)]
        if bits == 8:
            xor += bytes(row)
        else:
            xor += bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        m = 0
        for x in range(SIZE):
            m = (m << 1) | (1 if index_of(x, y) == 0 and transparent(x, y, bits) else 0)
        mask += struct.pack('>I', m)
    return header + pal + xor + mask


def transparent(x, y, bits):
    return bits == 4 or px[y][x] == 0


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def write_ico(path):
    image16 = bmp_entry(4, VGA16, lambda x, y: 0)          # entirely transparent
    palette256 = PALETTE + [(0, 0, 0)] * (256 - len(PALETTE))
    image256 = bmp_entry(8, palette256, lambda x, y: px[y][x])
    images = [(16, 4, image16), (0, 8, image256)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for colours, bits, data in images:
        out += struct.pack('<BBBBHHII', SIZE, SIZE, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, _, data in images)
    with open(path, 'wb') as f:
        f.write(out)


def rgba32():
    """The 256-colour image as rows of (r, g, b, a)."""
    return [[PALETTE[i] + ((0,) if i == 0 else (255,)) for i in row] for row in px]


def halve(rows):
    """Box filter to half size, weighting colours by their alpha."""
    out = []
    for y in range(0, len(rows), 2):
        row = []
        for x in range(0, len(rows[0]), 2):
            quad = [rows[y + dy][x + dx] for dy in (0, 1) for dx in (0, 1)]
            alpha = sum(p[3] for p in quad)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            rgb = tuple(round(sum(p[c] * p[3] for p in quad) / alpha) for c in range(3))
            row.append(rgb + (round(alpha / 4),))
        out.append(row)
    return out


def write_png(path, rows):
    size = len(rows)
    raw = b''
    for row in rows:
        raw += b'\0' + b''.join(bytes(p) for p in row)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    write_ico(os.path.join(here, 'idi_dial.ico'))
    write_png(os.path.join(here, 'idi_dial-32.png'), rgba32())
    # For desktop menus only; the program's icon group holds the 32 x 32 images.
    write_png(os.path.join(here, 'idi_dial-16.png'), halve(rgba32()))
