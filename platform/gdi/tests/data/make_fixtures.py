#!/usr/bin/env python3
"""Writes the small picture fixtures of the drawing tests (standard library only).

semi.png   16 x 16 RGBA: left half red at alpha 128, right half opaque blue
pal8.bmp   4 x 3, 8 bits with a palette, bottom-up: row y has colour y (red, green, blue)
rgb24.bmp  3 x 2, 24 bits, top-down (negative height): white, black, red / green, blue, grey
icon.ico   two entries: 16 x 16 32-bit DIB (green, transparent border) and 32 x 32 PNG (yellow)
"""
import struct, zlib, os

here = os.path.dirname(os.path.abspath(__file__))

def png(w, h, pixel):
    raw = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def bmp(info_and_pixels, palette=b''):
    off = 14 + 40 + len(palette)
    return b'BM' + struct.pack('<IHHI', off + len(info_and_pixels[1]), 0, 0, off) + info_and_pixels[0] + palette + info_and_pixels[1]

def info(w, h, bpp, colors=0, size=0):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, 0, size, 2835, 2835, colors, 0)

semi = png(16, 16, lambda x, y: (255, 0, 0, 128) if x < 8 else (0, 0, 255, 255))
open(os.path.join(here, 'semi.png'), 'wb').write(semi)

# 8-bit: rows stored bottom-up, each padded to 4 bytes.
pal = bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0]) + bytes(4 * 253)
rows = [bytes([y] * 4) for y in range(3)]
pixels = b''.join(reversed(rows))
open(os.path.join(here, 'pal8.bmp'), 'wb').write(bmp((info(4, 3, 8, 256), pixels), pal))

def bgr(c):
    return bytes([c[2], c[1], c[0]])
top = [(255, 255, 255), (0, 0, 0), (255, 0, 0)]
bottom = [(0, 255, 0), (0, 0, 255), (128, 128, 128)]
row = lambda cs: b''.join(bgr(c) for c in cs) + b'\0' * 3   # 9 bytes + 3 padding
open(os.path.join(here, 'rgb24.bmp'), 'wb').write(bmp((info(3, -2, 24), row(top) + row(bottom))))

# Icon entry 1: 32-bit DIB, height doubled, colour rows bottom-up, then the AND mask.
dib_rows = []
for y in range(16):
    r = b''
    for x in range(16):
        edge = x == 0 or y == 0 or x == 15 or y == 15
        r += bytes([0, 0, 0, 0]) if edge else bytes([0, 200, 0, 255])
    dib_rows.append(r)
mask = bytes(4 * 16)
dib = info(16, 32, 32) + b''.join(reversed(dib_rows)) + mask
png32 = png(32, 32, lambda x, y: (255, 255, 0, 255))
entries = [(16, 16, 32, dib), (32, 32, 32, png32)]
offset = 6 + 16 * len(entries)
head = struct.pack('<HHH', 0, 1, len(entries))
body = b''
for w, h, bpp, data in entries:
    head += struct.pack('<BBBBHHII', w, h, 0, 0, 1, bpp, len(data), offset + len(body))
    body += data
open(os.path.join(here, 'icon.ico'), 'wb').write(head + body)
