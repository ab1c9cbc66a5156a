#!/usr/bin/env python3
"""Draws the library's PNG images (ids and sizes as docs/zbfc.md lists them).

Run from this folder; it rewrites images/*.png. Only the standard library is
used (zlib for the PNG stream)."""
import struct
import zlib

ACCENT = (0x18, 0x83, 0xEB)  # the library's blue (COLORREF 0xEB8318)
GREY = (0x84, 0x84, 0x84)
FRAME = (0x8C, 0x8C, 0x8C)


def write_png(path, width, height, rows):
    """rows: a list of `height` bytes objects, each width * 4 RGBA bytes."""
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def canvas(w, h, fill=(0, 0, 0, 0)):
    return [[fill for _ in range(w)] for _ in range(h)]


def save(path, pixels):
    h, w = len(pixels), len(pixels[0])
    write_png(path, w, h, [bytes(c for px in row for c in px) for row in pixels])


def frame(p, x0, y0, x1, y1, color):
    for x in range(x0, x1):
        p[y0][x] = p[y1 - 1][x] = color
    for y in range(y0, y1):
        p[y][x0] = p[y][x1 - 1] = color


def fill(p, x0, y0, x1, y1, color):
    for y in range(y0, y1):
        for x in range(x0, x1):
            p[y][x] = color


def check_box(checked):
    p = canvas(16, 16)
    fill(p, 1, 1, 15, 15, ACCENT + (255,) if checked else (255, 255, 255, 255))
    frame(p, 1, 1, 15, 15, ACCENT + (255,) if checked else FRAME + (255,))
    if checked:
        white = (255, 255, 255, 255)
        for x, y in [(4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5)]:
            p[y][x] = p[y - 1][x] = white
    return p


def radio(on):
    p = canvas(16, 16)
    for y in range(16):
        for x in range(16):
            d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            if d <= 7:
                p[y][x] = FRAME + (255,) if d > 6 else (255, 255, 255, 255)
            if on and d <= 3.5:
                p[y][x] = ACCENT + (255,)
    return p


def triangle(w, h, direction, color, box=None, bar=None):
    """A solid triangle pointing right, left or down inside (w, h), with an
    optional bar ("|") on the side it points to or from."""
    p = canvas(w, h)
    x0, y0, x1, y1 = box or (w // 4, h // 4, w - w // 4, h - h // 4)
    for y in range(y0, y1):
        for x in range(x0, x1):
            fx = (x - x0 + 0.5) / (x1 - x0)
            fy = (y - y0 + 0.5) / (y1 - y0)
            inside = {
                "right": abs(fy - 0.5) <= (1 - fx) / 2,
                "left": abs(fy - 0.5) <= fx / 2,
                "down": abs(fx - 0.5) <= (1 - fy) / 2,
            }[direction]
            if inside:
                p[y][x] = color + (255,)
    if bar is not None:
        fill(p, bar, y0, bar + 2, y1, color + (255,))
    return p


def tree_button(expanded):
    p = canvas(12, 12)
    fill(p, 0, 0, 12, 12, (255, 255, 255, 255))
    frame(p, 0, 0, 12, 12, FRAME + (255,))
    fill(p, 3, 5, 9, 7, GREY + (255,))  # minus
    if not expanded:
        fill(p, 5, 3, 7, 9, GREY + (255,))  # plus
    return p


def shade(alpha):
    return (0, 0, 0, max(0, min(255, int(alpha))))


def edge(length, thickness, vertical, outward_at_start):
    """A shadow strip: dark at the inner side, fading outwards."""
    def a(t):  # t: 0 inner .. 1 outer
        return 60 * (1 - t) ** 2

    rows = []
    if vertical:  # thickness across x
        row = bytes()
        for x in range(thickness):
            t = (thickness - 1 - x) / max(thickness - 1, 1) if outward_at_start else x / max(thickness - 1, 1)
            row += bytes(shade(a(t)))
        rows = [row] * length
        return thickness, length, rows
    for y in range(thickness):
        t = (thickness - 1 - y) / max(thickness - 1, 1) if outward_at_start else y / max(thickness - 1, 1)
        rows.append(bytes(shade(a(t))) * length)
    return length, thickness, rows


def corner(size, cx, cy):
    """A quarter halo centred on (cx, cy) (the inner corner)."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 / size
            row += bytes(shade(60 * max(0.0, 1 - d) ** 2))
        rows.append(bytes(row))
    return size, size, rows


def solid(w, h, color):
    return w, h, [bytes(color) * w] * h


def main():
    images = {
        110: check_box(False),
        111: check_box(True),
        124: tree_button(True),
        125: tree_button(False),
        126: radio(False),
        127: radio(True),
        128: triangle(20, 20, "right", GREY, (5, 5, 13, 15), bar=13),  # last page
        129: triangle(20, 20, "left", GREY, (7, 5, 15, 15), bar=5),  # first page
        130: triangle(20, 20, "left", GREY, (6, 5, 14, 15)),  # previous page
        131: triangle(20, 20, "right", GREY, (6, 5, 14, 15)),  # next page
    }
    for id_, pixels in images.items():
        save(f"images/{id_}.png", pixels)
    # The tool bar's overflow button: two chevrons.
    p = canvas(24, 24)
    for off in (6, 12):
        for i in range(5):
            p[7 + i][off + i] = p[7 + i][off + i + 1] = GREY + (255,)
            p[16 - i][off + i] = p[16 - i][off + i + 1] = GREY + (255,)
    save("images/132.png", p)

    strips = {
        # Window shadow (halo around a frameless window).
        113: corner(142, 141, 141),  # top-left
        112: corner(142, 141, 0),  # bottom-left
        115: corner(142, 0, 141),  # top-right
        114: corner(142, 0, 0),  # bottom-right
        116: edge(1419, 20, False, True),  # top
        117: edge(1419, 20, False, False),  # bottom
        118: edge(1419, 20, True, True),  # left
        119: edge(1419, 20, True, False),  # right
        # Shadow border around the client's embedded dialogs.
        135: corner(24, 23, 23),  # top-left
        134: corner(24, 23, 0),  # bottom-left
        136: corner(24, 0, 23),  # top-right
        122: corner(24, 0, 0),  # bottom-right
        65535: edge(344, 16, True, True),  # left
        137: edge(344, 16, False, True),  # top
        120: edge(344, 16, True, False),  # right
        121: edge(344, 16, False, False),  # bottom
        # Not loaded by any operation; kept at their sizes.
        109: solid(1685, 1345, (0xF0, 0xF0, 0xF0, 0xFF)),
        123: solid(842, 672, (0xF0, 0xF0, 0xF0, 0xFF)),
    }
    for id_, (w, h, rows) in strips.items():
        write_png(f"images/{id_}.png", w, h, rows)


if __name__ == "__main__":
    main()
