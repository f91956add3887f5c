#!/usr/bin/python3
"""Writes, for every PngSuite file whose name does not start with x, the RGBA pixels Pillow
decodes from it as an 8-bit RGBA PNG of the same name in OUTDIR.

16-bit samples are reduced to their high byte, no gamma is applied. Pillow opens 16-bit grey
as 32-bit integers and misreads the tRNS value of grey below 8 bits; both are done here from
what Pillow decodes."""
import os
import sys

from PIL import Image

src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(src)):
    if not name.endswith(".png") or name.startswith("x"):
        continue
    im = Image.open(os.path.join(src, name))
    im.load()
    trns = im.info.get("transparency")
    if im.mode in ("I", "I;16", "I;16B"):
        raw = list(im.getdata())
        grey = Image.new("L", im.size)
        grey.putdata([v >> 8 for v in raw])
        rgba = grey.convert("RGBA")
        if trns is not None:
            rgba.putdata([(p[0], p[1], p[2], 0 if v == trns else 255)
                          for p, v in zip(rgba.getdata(), raw)])
    elif im.mode == "L" and trns is not None:
        # Pillow compares the tRNS value, given at the file's bit depth, with 8-bit samples.
        with open(os.path.join(src, name), "rb") as f:
            depth = f.read(25)[24]
        key = trns * 255 // ((1 << depth) - 1)
        rgba = im.convert("RGBA")
        rgba.putdata([(p[0], p[1], p[2], 0 if p[0] == key else 255) for p in rgba.getdata()])
    else:
        rgba = im.convert("RGBA")
    rgba.save(os.path.join(out, name))
