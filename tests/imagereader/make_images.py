#!/usr/bin/python3
"""Writes the image reader's test pictures into the folder given as the first argument.

pages5.tif   5 directories of 300x150 pixels at 100 dpi: red, green, blue, yellow, magenta
pages3.tif   3 directories of 300x150 pixels at 100, 200 and 300 dpi: red, green, blue
frames3.gif  3 frames of 120x45 pixels: red, green, blue
orient1/3/6/8.jpg  400x200 stored pixels tagged with that EXIF orientation
orient6.tif  the same picture as orient6.jpg as a TIFF tagged with orientation 6
Upright, every orientation picture shows a black block at its top-left corner and a blue one
at its bottom-right corner on white: 200x400 for 6 and 8, 400x200 for 1 and 3.
one.png      2000x1500 pixels of 50-pixel stripes, each a colour of its own
With "big" as second argument also big.jpg, 12000x9000 pixels, its top-left quarter black.
"""
import sys
from PIL import Image, ImageDraw

out = sys.argv[1]
COLOURS = [(255, 0, 0), (0, 160, 0), (0, 0, 255)]


def upright(w, h):
    img = Image.new("RGB", (w, h), (255, 255, 255))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 59, 59], fill=(0, 0, 0))
    d.rectangle([w - 60, h - 60, w - 1, h - 1], fill=(0, 0, 255))
    return img


# How each orientation's stored picture is made from the upright one: the inverse of the turn
# a viewer applies (PIL's ROTATE_90 turns anticlockwise).
STORED = {1: None, 3: Image.ROTATE_180, 6: Image.ROTATE_90, 8: Image.ROTATE_270}

pages = [Image.new("RGB", (300, 150), c) for c in COLOURS]
# Each directory with a resolution of its own (save_all would give all of them the first one's).
from PIL import TiffImagePlugin
with open(out + "/pages3.tif", "w+b") as f:
    with TiffImagePlugin.AppendingTiffWriter(f) as tf:
        for img, dpi in zip(pages, (100, 200, 300)):
            img.save(tf, format="TIFF", compression="raw", dpi=(dpi, dpi))
            tf.newFrame()

# Five pages at 100 dpi in five colours, for layouts of several pages a sheet.
FIVE = [(255, 0, 0), (0, 160, 0), (0, 0, 255), (230, 200, 0), (200, 0, 200)]
five = [Image.new("RGB", (300, 150), c) for c in FIVE]
five[0].save(out + "/pages5.tif", save_all=True, append_images=five[1:], compression="raw", dpi=(100, 100))

frames = [Image.new("RGB", (120, 45), c) for c in COLOURS]
# 170 ms a frame: two looks 300 ms apart always fall on different frames.
frames[0].save(out + "/frames3.gif", save_all=True, append_images=frames[1:], duration=170, loop=0)

for o, t in STORED.items():
    w, h = (200, 400) if o in (6, 8) else (400, 200)
    img = upright(w, h)
    stored = img.transpose(t) if t is not None else img
    exif = Image.Exif()
    exif[274] = o
    stored.save(out + "/orient%d.jpg" % o, quality=95, exif=exif.tobytes())
    if o == 6:
        stored.save(out + "/orient6.tif", compression="raw", tiffinfo={274: 6})

one = Image.new("RGB", (2000, 1500), (255, 255, 255))
d = ImageDraw.Draw(one)
for x in range(0, 2000, 50):
    d.rectangle([x, 0, x + 49, 1499], fill=((x * 7) % 256, (x // 50) * 6, 255 - (x * 3) % 256))
one.save(out + "/one.png")

if len(sys.argv) > 2 and sys.argv[2] == "big":
    big = Image.new("RGB", (12000, 9000), (255, 255, 255))
    ImageDraw.Draw(big).rectangle([0, 0, 5999, 4499], fill=(0, 0, 0))
    big.save(out + "/big.jpg", quality=80)
