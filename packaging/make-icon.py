#!/usr/bin/env python3
"""Draws the application icon (a screen showing a sunset over hills on the saver's default
gradient) and writes packaging/icon.ico: 16, 32 and 48 pixels as 32-bit bitmaps, which every
Windows version reads, and 256 pixels as PNG for large views. Needs Pillow (Debian's
python3-pil); run it again only to change the icon."""
import io
import os
import struct
import sys

from PIL import Image, ImageDraw


def master(size=1024):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = size / 64.0
    # The screen: a dark bezel around the gradient from #000000 to #000080.
    d.rounded_rectangle([2 * u, 6 * u, 62 * u, 50 * u], radius=5 * u, fill=(40, 44, 52, 255))
    top, bottom = int(10 * u), int(46 * u)
    for y in range(top, bottom):
        t = (y - top) / (bottom - top)
        d.line([(6 * u, y), (58 * u, y)], fill=(int(30 * t), int(40 * t), int(60 + 100 * t), 255))
    d.ellipse([34 * u, 16 * u, 48 * u, 30 * u], fill=(255, 204, 0, 255))
    d.polygon([(6 * u, 46 * u), (6 * u, 36 * u), (22 * u, 26 * u), (38 * u, 46 * u)], fill=(40, 150, 70, 255))
    d.polygon([(24 * u, 46 * u), (44 * u, 32 * u), (58 * u, 40 * u), (58 * u, 46 * u)], fill=(30, 110, 55, 255))
    # The stand.
    d.rectangle([27 * u, 50 * u, 37 * u, 56 * u], fill=(40, 44, 52, 255))
    d.rounded_rectangle([18 * u, 56 * u, 46 * u, 60 * u], radius=2 * u, fill=(40, 44, 52, 255))
    return img


def bitmap_entry(img):
    w, h = img.size
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    stride = ((w + 31) // 32) * 4
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            r, g, b, a = img.getpixel((x, y))
            pixels += bytes((b, g, r, a))
            if a == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(pixels) + bytes(mask)


def png_entry(img):
    out = io.BytesIO()
    img.save(out, format="PNG", optimize=True)
    return out.getvalue()


def main():
    art = master()
    entries = []
    for size in (16, 32, 48, 256):
        img = art.resize((size, size), Image.LANCZOS)
        entries.append((size, png_entry(img) if size == 256 else bitmap_entry(img)))
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, blob in entries:
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in entries:
        data += blob
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "icon.ico")
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
