#!/usr/bin/python3
"""Writes the image reader benchmark's pictures into the folder given as the first argument:
scan200.tif, 200 A4 pages at 200 dpi, bilevel, CCITT G4, each with a page number and lines
of text-like bars; and photo.jpg, 12000x9000 pixels."""
import sys
from PIL import Image, ImageDraw

out = sys.argv[1]
W, H = 1654, 2339  # A4 at 200 dpi
pages = []
for n in range(200):
    img = Image.new("1", (W, H), 1)
    d = ImageDraw.Draw(img)
    d.text((150, 120), "page %d" % (n + 1), fill=0)
    for line in range(60):
        y = 250 + line * 34
        d.rectangle([150, y, 150 + 300 + (line * 97 + n * 31) % 1200, y + 12], fill=0)
    pages.append(img)
pages[0].save(out + "/scan200.tif", save_all=True, append_images=pages[1:], compression="group4", dpi=(200, 200))

photo = Image.new("RGB", (12000, 9000), (250, 250, 250))
d = ImageDraw.Draw(photo)
for i in range(0, 12000, 400):
    d.rectangle([i, 0, i + 199, 8999], fill=((i // 40) % 256, 120, 255 - (i // 40) % 256))
photo.save(out + "/photo.jpg", quality=85)
