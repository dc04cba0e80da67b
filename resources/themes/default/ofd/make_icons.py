#!/usr/bin/env python3
"""Draws the OFD ribbon icons as SVG files into this folder.

Standard library only. Every icon is drawn on a 32-unit grid; large buttons
are written 32x32, small ones 16x16 (with heavier strokes). Run it again
after changing a drawing; the generated files are kept in the repository.
"""
import math
import os

BLUE = "#2B6CD4"
BLUE_L = "#DCE8FA"
RED = "#D43B3B"
RED_L = "#FBE3E3"
GREY = "#5A5A5A"
GREY_M = "#9A9A9A"
GREY_L = "#EFEFEF"
WHITE = "#FFFFFF"

OUT = os.path.dirname(os.path.abspath(__file__))


class Icon:
    def __init__(self, size):
        self.size = size
        self.parts = []
        # stroke width of outlines on the 32-unit grid
        self.sw = 1.6 if size == 32 else 2.6

    def add(self, s):
        self.parts.append(s)
        return self

    def svg(self):
        body = "\n  ".join(self.parts)
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 32 32">\n  %s\n</svg>\n'
                % (self.size, self.size, body))


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def st(color, sw, fill="none", extra=""):
    return 'fill="%s" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"%s' % (
        fill, color, f(sw), extra)


# ---- primitives -----------------------------------------------------------

def rect(ic, x, y, w, h, fill=WHITE, stroke=GREY, sw=None, r=0, dash=None):
    sw = ic.sw if sw is None else sw
    extra = ' stroke-dasharray="%s"' % dash if dash else ""
    if stroke is None:
        ic.add('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>' % (f(x), f(y), f(w), f(h), f(r), fill))
    else:
        ic.add('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" %s/>' % (
            f(x), f(y), f(w), f(h), f(r), st(stroke, sw, fill, extra)))


def path(ic, d, stroke=GREY, fill="none", sw=None, dash=None):
    sw = ic.sw if sw is None else sw
    extra = ' stroke-dasharray="%s"' % dash if dash else ""
    if stroke is None:
        ic.add('<path d="%s" fill="%s"/>' % (d, fill))
    else:
        ic.add('<path d="%s" %s/>' % (d, st(stroke, sw, fill, extra)))


def line(ic, x1, y1, x2, y2, color=GREY, sw=None, dash=None):
    path(ic, "M%s %sL%s %s" % (f(x1), f(y1), f(x2), f(y2)), color, sw=sw, dash=dash)


def poly(ic, pts, stroke=GREY, fill="none", sw=None, closed=True):
    d = "M" + "L".join("%s %s" % (f(x), f(y)) for x, y in pts) + ("Z" if closed else "")
    path(ic, d, stroke, fill, sw)


def circle(ic, cx, cy, r, stroke=GREY, fill="none", sw=None, dash=None):
    sw = ic.sw if sw is None else sw
    extra = ' stroke-dasharray="%s"' % dash if dash else ""
    if stroke is None:
        ic.add('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(r), fill))
    else:
        ic.add('<circle cx="%s" cy="%s" r="%s" %s/>' % (f(cx), f(cy), f(r), st(stroke, sw, fill, extra)))


def ellipse(ic, cx, cy, rx, ry, stroke=GREY, fill="none", sw=None):
    sw = ic.sw if sw is None else sw
    ic.add('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" %s/>' % (f(cx), f(cy), f(rx), f(ry), st(stroke, sw, fill)))


def head(ic, x1, y1, x2, y2, color, size):
    """Filled arrow head at (x2, y2) pointing away from (x1, y1)."""
    a = math.atan2(y2 - y1, x2 - x1)
    p1 = (x2 - size * math.cos(a - 0.5), y2 - size * math.sin(a - 0.5))
    p2 = (x2 - size * math.cos(a + 0.5), y2 - size * math.sin(a + 0.5))
    poly(ic, [(x2, y2), p1, p2], color, color, sw=1)


def arrow(ic, x1, y1, x2, y2, color=BLUE, sw=None, hs=None, both=False):
    sw = ic.sw * 1.2 if sw is None else sw
    hs = (6 if ic.size == 32 else 8) if hs is None else hs
    a = math.atan2(y2 - y1, x2 - x1)
    back = hs * 0.6
    sx, sy = (x1 + back * math.cos(a), y1 + back * math.sin(a)) if both else (x1, y1)
    line(ic, sx, sy, x2 - back * math.cos(a), y2 - back * math.sin(a), color, sw)
    head(ic, x1, y1, x2, y2, color, hs)
    if both:
        head(ic, x2, y2, x1, y1, color, hs)


def arc_arrow(ic, cx, cy, r, a0, a1, color=BLUE, sw=None, hs=None):
    """Arc from angle a0 to a1 (degrees, clockwise on screen when a1 > a0) with a head at a1."""
    sw = ic.sw * 1.2 if sw is None else sw
    hs = (6 if ic.size == 32 else 8) if hs is None else hs
    cw = a1 > a0
    trim = math.degrees(hs * 0.55 / r) * (1 if cw else -1)
    e = a1 - trim
    p0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
    pe = (cx + r * math.cos(math.radians(e)), cy + r * math.sin(math.radians(e)))
    large = 1 if abs(e - a0) > 180 else 0
    path(ic, "M%s %sA%s %s 0 %d %d %s %s" % (f(p0[0]), f(p0[1]), f(r), f(r), large, 1 if cw else 0,
                                            f(pe[0]), f(pe[1])), color, sw=sw)
    pt = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
    # tangent direction at the end
    t = math.radians(a1) + (math.pi / 2 if cw else -math.pi / 2)
    tail = (pt[0] - math.cos(t), pt[1] - math.sin(t))
    head(ic, tail[0], tail[1], pt[0], pt[1], color, hs)


def page(ic, x, y, w, h, fold=None, fill=WHITE, stroke=GREY, sw=None):
    fold = (w * 0.3 if ic.size == 32 else w * 0.32) if fold is None else fold
    d = "M%s %sH%sL%s %sV%sH%sZ" % (f(x), f(y), f(x + w - fold), f(x + w), f(y + fold), f(y + h), f(x))
    path(ic, d, stroke, fill, sw)
    if fold > 0:
        path(ic, "M%s %sV%sH%s" % (f(x + w - fold), f(y), f(y + fold), f(x + w)), stroke, sw=sw)


def text_lines(ic, x, y, w, n, gap=4, color=GREY_M, sw=None, last=0.6):
    sw = ic.sw if sw is None else sw
    for i in range(n):
        ww = w * (last if i == n - 1 and n > 1 else 1)
        line(ic, x, y + i * gap, x + ww, y + i * gap, color, sw)


def badge(ic, cx, cy, r, color, kind):
    circle(ic, cx, cy, r, WHITE, color, sw=1.2 if ic.size == 32 else 1.6)
    k = r * 0.5
    w = 1.8 if ic.size == 32 else 2.6
    if kind == "plus":
        line(ic, cx - k, cy, cx + k, cy, WHITE, w)
        line(ic, cx, cy - k, cx, cy + k, WHITE, w)
    elif kind == "minus":
        line(ic, cx - k, cy, cx + k, cy, WHITE, w)
    elif kind == "x":
        line(ic, cx - k * 0.8, cy - k * 0.8, cx + k * 0.8, cy + k * 0.8, WHITE, w)
        line(ic, cx - k * 0.8, cy + k * 0.8, cx + k * 0.8, cy - k * 0.8, WHITE, w)
    elif kind == "check":
        poly(ic, [(cx - k, cy), (cx - k * 0.2, cy + k * 0.8), (cx + k, cy - k * 0.7)], WHITE, sw=w, closed=False)


def magnifier(ic, cx, cy, r, color=BLUE, fill=WHITE, sw=None):
    sw = ic.sw * 1.3 if sw is None else sw
    circle(ic, cx, cy, r, color, fill, sw)
    d = r / math.sqrt(2)
    line(ic, cx + d, cy + d, cx + d + r * 0.75, cy + d + r * 0.75, color, sw * 1.5)


def star(ic, cx, cy, ro, ri, color):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = ro if i % 2 == 0 else ri
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    poly(ic, pts, None, color)


def seal(ic, cx, cy, r, color=RED, sw=None, dash=None):
    sw = ic.sw * 1.3 if sw is None else sw
    circle(ic, cx, cy, r, color, "none", sw, dash)
    star(ic, cx, cy, r * 0.45, r * 0.19, color)


def printer(ic, x, y, w, fill=BLUE_L):
    # paper tray, body, output sheet
    h = w * 0.85
    rect(ic, x + w * 0.22, y, w * 0.56, h * 0.32, WHITE, GREY)
    rect(ic, x, y + h * 0.3, w, h * 0.46, fill, GREY, r=2)
    rect(ic, x + w * 0.22, y + h * 0.62, w * 0.56, h * 0.38, WHITE, GREY)
    circle(ic, x + w * 0.82, y + h * 0.45, 0.9, None, BLUE)


def monitor(ic, x, y, w, h, fill=BLUE_L):
    rect(ic, x, y, w, h, fill, GREY, r=1.5)
    line(ic, x + w / 2, y + h, x + w / 2, y + h + 3)
    line(ic, x + w * 0.3, y + h + 3.5, x + w * 0.7, y + h + 3.5)


def folder(ic, x, y, w, h, fill=BLUE_L, stroke=BLUE):
    t = h * 0.22
    path(ic, "M%s %sV%sH%sL%s %sH%sV%sZ" % (f(x), f(y + h), f(y), f(x + w * 0.38), f(x + w * 0.48), f(y + t),
                                          f(x + w), f(y + h)), stroke, fill)


def floppy(ic, x, y, s, color=BLUE):
    path(ic, "M%s %sH%sL%s %sV%sH%sZ" % (f(x), f(y), f(x + s * 0.78), f(x + s), f(y + s * 0.22), f(y + s),
                                       f(x)), color, BLUE_L)
    rect(ic, x + s * 0.22, y, s * 0.5, s * 0.3, WHITE, color)
    rect(ic, x + s * 0.18, y + s * 0.55, s * 0.64, s * 0.45, WHITE, color)


def lock(ic, cx, y, w, color=BLUE):
    h = w * 0.75
    path(ic, "M%s %sV%sA%s %s 0 0 1 %s %sV%s" % (f(cx - w * 0.3), f(y + w * 0.45), f(y + w * 0.3), f(w * 0.3),
                                                f(w * 0.3), f(cx + w * 0.3), f(y + w * 0.3), f(y + w * 0.45)),
         color, sw=ic.sw * 1.3)
    rect(ic, cx - w / 2, y + w * 0.45, w, h, color, color, r=2)
    circle(ic, cx, y + w * 0.45 + h * 0.42, w * 0.1, None, WHITE)


def picture(ic, x, y, w, h, stroke=GREY, fill=WHITE):
    rect(ic, x, y, w, h, fill, stroke, r=1.5)
    poly(ic, [(x + w * 0.1, y + h * 0.85), (x + w * 0.4, y + h * 0.42), (x + w * 0.6, y + h * 0.68),
              (x + w * 0.72, y + h * 0.55), (x + w * 0.9, y + h * 0.85)], None, BLUE)
    circle(ic, x + w * 0.72, y + h * 0.3, w * 0.09, None, RED)


def cloud_path(x, y, w, h):
    # a cloud outline inside the box
    return ("M%s %s" % (f(x + w * 0.22), f(y + h)) +
            "A%s %s 0 0 1 %s %s" % (f(w * 0.2), f(h * 0.3), f(x + w * 0.2), f(y + h * 0.45)) +
            "A%s %s 0 0 1 %s %s" % (f(w * 0.3), f(h * 0.48), f(x + w * 0.72), f(y + h * 0.38)) +
            "A%s %s 0 0 1 %s %sZ" % (f(w * 0.2), f(h * 0.33), f(x + w * 0.8), f(y + h)))


def gear(ic, cx, cy, r, color=GREY):
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        rr = r if (i % 4) in (1, 2) else r * 0.74
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    poly(ic, pts, color, BLUE_L)
    circle(ic, cx, cy, r * 0.32, color, WHITE)


def letter(ic, ch, x, y, h, color, weight=None):
    """Geometric capital letters used by the text tools (box x, y, height h)."""
    w = weight if weight is not None else h * 0.16
    if ch == "T":
        line(ic, x, y, x + h * 0.8, y, color, w)
        line(ic, x + h * 0.4, y, x + h * 0.4, y + h, color, w)
    elif ch == "A":
        poly(ic, [(x, y + h), (x + h * 0.38, y), (x + h * 0.76, y + h)], color, sw=w, closed=False)
        line(ic, x + h * 0.16, y + h * 0.62, x + h * 0.6, y + h * 0.62, color, w)
    elif ch == "B":
        path(ic, "M%s %sV%sH%sA%s %s 0 0 0 %s %sH%sA%s %s 0 0 0 %s %sZM%s %sH%s" % (
            f(x), f(y), f(y + h), f(x + h * 0.4), f(h * 0.26), f(h * 0.26), f(x + h * 0.4), f(y + h * 0.48),
            f(x + h * 0.34), f(h * 0.24), f(h * 0.24), f(x + h * 0.34), f(y), f(x), f(y + h * 0.48),
            f(x + h * 0.34)), color, sw=w)
    elif ch == "I":
        line(ic, x + h * 0.2, y, x + h * 0.6, y, color, w * 0.8)
        line(ic, x, y + h, x + h * 0.4, y + h, color, w * 0.8)
        line(ic, x + h * 0.4, y, x + h * 0.2, y + h, color, w)
    elif ch == "U":
        path(ic, "M%s %sV%sA%s %s 0 0 0 %s %sV%s" % (f(x), f(y), f(y + h * 0.62), f(h * 0.3), f(h * 0.3),
                                                    f(x + h * 0.6), f(y + h * 0.62), f(y)), color, sw=w)


# ---- icon drawings --------------------------------------------------------

ICONS = {}


def icon(name, size):
    def reg(fn):
        ICONS[name] = (size, fn)
        return fn
    return reg


def convert(ic, src, dst):
    """A source sheet behind a target sheet with an arrow between them."""
    kinds = {"ofd": BLUE, "pdf": RED}

    def sheet(x, y, w, h, kind):
        if kind in kinds:
            page(ic, x, y, w, h)
            rect(ic, x + w * 0.12, y + h * 0.52, w * 0.76, h * 0.3, kinds[kind], None)
        else:
            picture(ic, x, y, w, h)

    sheet(3, 3, 15, 19, src)
    sheet(14, 11, 15, 19, dst)
    arrow(ic, 6, 27, 12, 27, BLUE if ic.size == 32 else GREY, hs=5 if ic.size == 32 else 7)


for _s, _d in (("ofd", "pdf"), ("pdf", "ofd"), ("ofd", "png"), ("ofd", "jpg"), ("pdf", "png"),
               ("pdf", "jpg"), ("png", "ofd"), ("png", "pdf"), ("jpg", "ofd"), ("jpg", "pdf")):
    big = (_s, _d) in (("ofd", "pdf"), ("pdf", "ofd"))
    icon("%s2%s.svg" % (_s, _d), 32 if big else 16)(lambda ic, s=_s, d=_d: convert(ic, s, d))


@icon("move.svg", 32)
def _(ic):
    for x1, y1, x2, y2 in ((16, 16, 16, 3), (16, 16, 16, 29), (16, 16, 3, 16), (16, 16, 29, 16)):
        arrow(ic, x1, y1, x2, y2, BLUE, hs=7)
    circle(ic, 16, 16, 3, None, BLUE)


@icon("select.svg", 32)
def _(ic):
    poly(ic, [(8, 3), (8, 26), (13.5, 20.5), (17.5, 29), (21, 27.5), (17, 19.5), (24.5, 19.5)], GREY, WHITE, sw=1.8)


@icon("navpanel.svg", 32)
def _(ic):
    rect(ic, 3, 5, 26, 22, WHITE, GREY, r=1.5)
    rect(ic, 3, 5, 9, 22, BLUE_L, GREY, r=1.5)
    for i in range(3):
        rect(ic, 5.5, 8.5 + i * 6, 4, 4.5, WHITE, BLUE, sw=1.2)
    text_lines(ic, 15, 10, 11, 4, 4.5)


@icon("fullscreen.svg", 32)
def _(ic):
    rect(ic, 8, 9, 16, 14, BLUE_L, GREY, r=1)
    for (x1, y1, x2, y2) in ((9, 10, 3, 4), (23, 10, 29, 4), (9, 22, 3, 28), (23, 22, 29, 28)):
        arrow(ic, x1, y1, x2, y2, BLUE, hs=6)


@icon("textfind.svg", 32)
def _(ic):
    page(ic, 4, 3, 18, 24)
    text_lines(ic, 7, 10, 10, 4, 4)
    magnifier(ic, 19, 18, 6, BLUE, WHITE)


@icon("zoomout.svg", 16)
def _(ic):
    magnifier(ic, 13, 13, 9.5, BLUE, WHITE, sw=3)
    line(ic, 8.5, 13, 17.5, 13, BLUE, 3)


@icon("zoomin.svg", 16)
def _(ic):
    magnifier(ic, 13, 13, 9.5, BLUE, WHITE, sw=3)
    line(ic, 8.5, 13, 17.5, 13, BLUE, 3)
    line(ic, 13, 8.5, 13, 17.5, BLUE, 3)


@icon("actualsize.svg", 32)
def _(ic):
    page(ic, 5, 3, 22, 26)
    rect(ic, 9, 12, 2.6, 11, BLUE, None)
    rect(ic, 20.4, 12, 2.6, 11, BLUE, None)
    line(ic, 9, 13, 11, 12, BLUE, 2)
    line(ic, 20.4, 13, 22.4, 12, BLUE, 2)
    circle(ic, 16, 15, 1.4, None, BLUE)
    circle(ic, 16, 20.5, 1.4, None, BLUE)


@icon("fitwidth.svg", 32)
def _(ic):
    page(ic, 5, 3, 22, 26)
    arrow(ic, 8, 17, 24, 17, BLUE, both=True, hs=6)


@icon("fitheight.svg", 32)
def _(ic):
    page(ic, 6, 3, 20, 26)
    arrow(ic, 16, 7, 16, 26, BLUE, both=True, hs=6)


@icon("fitpage.svg", 32)
def _(ic):
    page(ic, 5, 3, 22, 26)
    for (x, y, dx, dy) in ((9, 9, 1, 1), (23, 9, -1, 1), (9, 25, 1, -1), (23, 25, -1, -1)):
        poly(ic, [(x, y + 5 * dy), (x, y), (x + 5 * dx, y)], BLUE, sw=2.2, closed=False)


def nav(ic, direction, bar):
    # triangles pointing left (-1) or right (1), with an end bar
    if direction < 0:
        poly(ic, [(22, 6), (22, 26), (9, 16)], None, BLUE)
        if bar:
            rect(ic, 5, 6, 3.6, 20, BLUE, None, r=1)
    else:
        poly(ic, [(10, 6), (10, 26), (23, 16)], None, BLUE)
        if bar:
            rect(ic, 23.4, 6, 3.6, 20, BLUE, None, r=1)


icon("firstpage.svg", 16)(lambda ic: nav(ic, -1, True))
icon("prevpage.svg", 16)(lambda ic: nav(ic, -1, False))
icon("nextpage.svg", 16)(lambda ic: nav(ic, 1, False))
icon("lastpage.svg", 16)(lambda ic: nav(ic, 1, True))


@icon("continuous.svg", 32)
def _(ic):
    page(ic, 6, -6, 16, 14, fold=0)
    page(ic, 6, 11, 16, 14, fold=0)
    page(ic, 6, 28, 16, 14, fold=0)
    arrow(ic, 27, 9, 27, 25, BLUE, both=True, hs=5)


@icon("singlepage.svg", 32)
def _(ic):
    page(ic, 8, 3, 17, 26)
    text_lines(ic, 11, 11, 11, 4, 4)


@icon("doublepage.svg", 32)
def _(ic):
    page(ic, 2.5, 6, 13, 20, fold=4)
    page(ic, 16.5, 6, 13, 20, fold=4)
    text_lines(ic, 5, 13, 7, 3, 4)
    text_lines(ic, 19, 13, 7, 3, 4)


@icon("bookmode.svg", 32)
def _(ic):
    path(ic, "M16 9C12 6 7 6 3 7V26C7 25 12 25 16 28C20 25 25 25 29 26V7C25 6 20 6 16 9Z", GREY, WHITE)
    line(ic, 16, 9, 16, 28, GREY)
    text_lines(ic, 6, 12, 7, 3, 4, BLUE)
    text_lines(ic, 19, 12, 7, 3, 4, BLUE)


@icon("cover.svg", 32)
def _(ic):
    page(ic, 7, 3, 18, 26, fold=0, fill=BLUE, stroke=BLUE)
    rect(ic, 10, 9, 12, 5, WHITE, None)
    line(ic, 11, 21, 21, 21, BLUE_L, 1.6)
    line(ic, 11, 24.5, 18, 24.5, BLUE_L, 1.6)


@icon("covermode.svg", 32)
def _(ic):
    page(ic, 16.5, 2, 11, 13, fold=0, fill=BLUE, stroke=BLUE)
    page(ic, 4.5, 17, 11, 13, fold=0)
    page(ic, 16.5, 17, 11, 13, fold=0)
    text_lines(ic, 7, 21.5, 6, 3, 3.5)
    text_lines(ic, 19, 21.5, 6, 3, 3.5)


def rotate_view(ic, cw):
    page(ic, 9, 9, 14, 19, fold=4)
    if cw:
        arc_arrow(ic, 16, 16, 12, 200, 330, BLUE, hs=6)
    else:
        arc_arrow(ic, 16, 16, 12, 340, 210, BLUE, hs=6)


icon("rotatecw.svg", 32)(lambda ic: rotate_view(ic, True))
icon("rotateccw.svg", 32)(lambda ic: rotate_view(ic, False))


def rotate_pages(ic, cw):
    page(ic, 4, 13, 11, 15, fold=3)
    page(ic, 17, 13, 11, 15, fold=3)
    if cw:
        arc_arrow(ic, 16, 15, 10, 195, 335, BLUE, hs=6)
    else:
        arc_arrow(ic, 16, 15, 10, 345, 205, BLUE, hs=6)


icon("pagerotatecw.svg", 32)(lambda ic: rotate_pages(ic, True))
icon("pagerotateccw.svg", 32)(lambda ic: rotate_pages(ic, False))


@icon("watermark.svg", 32)
def _(ic):
    page(ic, 5, 3, 22, 26)
    ic.add('<g transform="rotate(-35 16 17)">')
    text_lines(ic, 8, 14, 16, 2, 5, BLUE_L, 3, last=1)
    ic.add('</g>')
    path(ic, "M16 11C19 15 21 17.5 21 20A5 5 0 0 1 11 20C11 17.5 13 15 16 11Z", BLUE, BLUE)


@icon("watermarkclear.svg", 32)
def _(ic):
    page(ic, 3, 3, 21, 25)
    path(ic, "M13.5 9C16.5 13 18.5 15.5 18.5 18A5 5 0 0 1 8.5 18C8.5 15.5 10.5 13 13.5 9Z", BLUE, BLUE_L)
    badge(ic, 24, 24, 6.5, RED, "x")


@icon("pagemove.svg", 32)
def _(ic):
    page(ic, 3, 3, 13, 17, fold=4, stroke=GREY_M)
    page(ic, 15, 12, 13, 17, fold=4)
    arrow(ic, 9, 22, 15, 28, BLUE, hs=5)
    arrow(ic, 12, 11, 20, 8, BLUE, hs=5)


@icon("pagecopy.svg", 32)
def _(ic):
    page(ic, 3, 3, 15, 20, fold=4)
    page(ic, 11, 9, 15, 20, fold=4)
    badge(ic, 24, 24, 6, BLUE, "plus")


@icon("pageexchange.svg", 32)
def _(ic):
    page(ic, 2, 9, 11, 15, fold=3)
    page(ic, 19, 9, 11, 15, fold=3)
    arc_arrow(ic, 16, 12, 8, 200, 340, BLUE, hs=5)
    arc_arrow(ic, 16, 21, 8, 20, 160, BLUE, hs=5)


@icon("pageinsertblank.svg", 32)
def _(ic):
    page(ic, 4, 3, 19, 25)
    badge(ic, 23, 23, 7, BLUE, "plus")


@icon("pageinsertfile.svg", 32)
def _(ic):
    page(ic, 12, 3, 17, 24)
    text_lines(ic, 15, 10, 9, 4, 4)
    arrow(ic, 2, 17, 13, 17, BLUE, hs=7)


@icon("pagereplace.svg", 32)
def _(ic):
    page(ic, 2, 3, 13, 18, fold=4, stroke=GREY_M)
    page(ic, 17, 11, 13, 18, fold=4)
    arc_arrow(ic, 15, 15, 9, 185, 290, BLUE, hs=5)
    arc_arrow(ic, 17, 17, 9, 5, 110, BLUE, hs=5)


@icon("pageappend.svg", 32)
def _(ic):
    page(ic, 3, 3, 14, 12, fold=0, stroke=GREY_M)
    page(ic, 3, 17, 14, 12, fold=0)
    text_lines(ic, 6, 21, 8, 2, 4)
    arrow(ic, 24, 4, 24, 20, BLUE, hs=6)
    line(ic, 20, 25, 28, 25, BLUE, 2.4)


@icon("pagedelete.svg", 32)
def _(ic):
    page(ic, 4, 3, 19, 25)
    text_lines(ic, 7, 10, 10, 3, 4)
    badge(ic, 23, 23, 7, RED, "x")


@icon("pageextract.svg", 32)
def _(ic):
    page(ic, 3, 3, 18, 25)
    rect(ic, 6, 9, 10, 10, BLUE_L, BLUE, dash="2 2")
    arrow(ic, 16, 21, 29, 21, BLUE, hs=7)


@icon("pageclip.svg", 32)
def _(ic):
    poly(ic, [(9, 3), (9, 23), (29, 23)], GREY, sw=2.4, closed=False)
    poly(ic, [(3, 9), (23, 9), (23, 29)], GREY, sw=2.4, closed=False)
    rect(ic, 9, 9, 14, 14, BLUE_L, BLUE, sw=1.2, dash="2 2")


# annotation tools

@icon("pen.svg", 32)
def _(ic):
    ic.add('<g transform="rotate(45 16 16)">')
    rect(ic, 12.5, 1, 7, 22, BLUE, GREY, r=1)
    poly(ic, [(12.5, 23), (19.5, 23), (16, 31)], GREY, WHITE)
    poly(ic, [(15, 28.7), (17, 28.7), (16, 31)], None, GREY)
    ic.add('</g>')
    path(ic, "M3 29C6 27 8 30 11 28", BLUE, sw=1.6)


@icon("wacom.svg", 32)
def _(ic):
    rect(ic, 2, 10, 24, 19, BLUE_L, GREY, r=2.5)
    path(ic, "M6 24C9 17 12 27 15 20S19 19 20 22", BLUE, sw=1.8)
    ic.add('<g transform="rotate(40 25 10)">')
    rect(ic, 23, -2, 4.5, 16, GREY, GREY, r=2)
    poly(ic, [(23, 14), (27.5, 14), (25.25, 19)], GREY, WHITE)
    ic.add('</g>')


@icon("line.svg", 16)
def _(ic):
    line(ic, 4, 28, 28, 4, BLUE, 3.2)


@icon("arrow.svg", 16)
def _(ic):
    arrow(ic, 4, 28, 28, 4, BLUE, sw=3.2, hs=11)


@icon("polyline.svg", 16)
def _(ic):
    poly(ic, [(3, 25), (11, 9), (20, 23), (29, 6)], BLUE, sw=3.2, closed=False)


@icon("rectangle.svg", 16)
def _(ic):
    rect(ic, 3, 6, 26, 20, BLUE_L, BLUE, sw=3.2, r=1)


@icon("ellipse.svg", 16)
def _(ic):
    ellipse(ic, 16, 16, 13, 10, BLUE, BLUE_L, 3.2)


@icon("polygon.svg", 16)
def _(ic):
    poly(ic, [(16, 3), (29, 12.5), (24, 28), (8, 28), (3, 12.5)], BLUE, BLUE_L, 3.2)


@icon("cloud.svg", 16)
def _(ic):
    path(ic, cloud_path(2, 6, 28, 21), BLUE, BLUE_L, 3)


@icon("freetext.svg", 32)
def _(ic):
    rect(ic, 3, 4, 26, 24, WHITE, GREY, dash="3 2")
    letter(ic, "T", 10, 9, 14, BLUE, 3)


@icon("note.svg", 32)
def _(ic):
    path(ic, "M4 4H28V20L20 28H4Z", BLUE, BLUE_L)
    path(ic, "M20 28V20H28", BLUE, WHITE)
    text_lines(ic, 8, 10, 14, 2, 5, BLUE)


@icon("highlight.svg", 32)
def _(ic):
    rect(ic, 2, 16, 24, 8, BLUE_L, None)
    text_lines(ic, 4, 20, 18, 1, 4, GREY, 2)
    text_lines(ic, 4, 28, 12, 1, 4, GREY_M, 2)
    ic.add('<g transform="rotate(40 24 9)">')
    rect(ic, 21, -2, 7, 14, BLUE, GREY, r=1)
    poly(ic, [(21, 12), (28, 12), (26.5, 17), (22.5, 17)], GREY, WHITE)
    ic.add('</g>')
    text_lines(ic, 4, 8, 8, 1, 4, GREY_M, 2)


def markup(ic, style):
    text_lines(ic, 4, 8, 24, 1, 0, GREY, 3)
    if style == "under":
        line(ic, 4, 14, 28, 14, GREY, 3)
        line(ic, 4, 22, 28, 22, BLUE, 3.5)
    elif style == "squiggly":
        line(ic, 4, 14, 28, 14, GREY, 3)
        path(ic, "M3 24Q6 18 9 24T15 24T21 24T27 24", BLUE, sw=3)
    else:
        line(ic, 4, 16, 28, 16, GREY_M, 3)
        line(ic, 4, 24, 28, 24, GREY, 3)
        line(ic, 2, 20, 30, 20, RED, 3.2)


icon("underline.svg", 16)(lambda ic: markup(ic, "under"))
icon("squiggly.svg", 16)(lambda ic: markup(ic, "squiggly"))
icon("strikeout.svg", 16)(lambda ic: markup(ic, "strike"))


@icon("printmask.svg", 32)
def _(ic):
    printer(ic, 2, 4, 20)
    rect(ic, 15, 17, 15, 11, GREY, GREY, r=1)
    line(ic, 18, 22.5, 27, 22.5, WHITE, 1.6)


@icon("displaymask.svg", 32)
def _(ic):
    monitor(ic, 2, 4, 22, 15)
    rect(ic, 15, 17, 15, 11, GREY, GREY, r=1)
    line(ic, 18, 22.5, 27, 22.5, WHITE, 1.6)


@icon("printarea.svg", 32)
def _(ic):
    printer(ic, 2, 3, 18)
    rect(ic, 13, 15, 16, 14, BLUE_L, BLUE, sw=1.6, dash="3 2")


@icon("link.svg", 32)
def _(ic):
    ic.add('<g transform="rotate(-45 16 16)">')
    rect(ic, 3, 11, 15, 10, "none", BLUE, sw=3, r=5)
    rect(ic, 14, 11, 15, 10, "none", GREY, sw=3, r=5)
    ic.add('</g>')


@icon("linewidth.svg", 32)
def _(ic):
    line(ic, 4, 7, 28, 7, GREY, 1.2)
    line(ic, 4, 13.5, 28, 13.5, GREY, 2.4)
    line(ic, 4, 20.5, 28, 20.5, BLUE, 3.6)
    line(ic, 4, 27.5, 28, 27.5, BLUE, 4.8)


@icon("palette.svg", 32)
def _(ic):
    # one colour with holes: the window recolours this icon to the pen colour
    ic.add('<path fill-rule="evenodd" fill="%s" d="M16 3C8 3 2 9 2 16C2 23 8 29 15 29C18 29 18 27 17 25.5'
           'C16 24 17 22 19 22H23C27 22 30 19 30 15C30 8 24 3 16 3Z'
           'M9 12.5A2.5 2.5 0 1 0 9 12.49ZM14.5 8A2.5 2.5 0 1 0 14.5 7.99ZM21 8.5A2.5 2.5 0 1 0 21 8.49Z'
           'M8.5 19.5A2.5 2.5 0 1 0 8.5 19.49Z"/>' % GREY)


# revisions

@icon("reviseshow.svg", 32)
def _(ic):
    page(ic, 3, 3, 19, 25)
    text_lines(ic, 6, 10, 11, 3, 4)
    line(ic, 6, 14, 15, 14, RED, 1.6)
    ellipse(ic, 23, 23, 7.5, 5, BLUE, WHITE, 1.6)
    circle(ic, 23, 23, 2.4, None, BLUE)


@icon("reviseprev.svg", 16)
def _(ic):
    rect(ic, 3, 20, 26, 9, RED_L, RED, sw=2.4, r=1)
    arrow(ic, 16, 18, 16, 2, BLUE, sw=3.2, hs=10)


@icon("revisenext.svg", 16)
def _(ic):
    rect(ic, 3, 3, 26, 9, RED_L, RED, sw=2.4, r=1)
    arrow(ic, 16, 14, 16, 30, BLUE, sw=3.2, hs=10)


@icon("reviseclear.svg", 32)
def _(ic):
    page(ic, 3, 3, 19, 25)
    text_lines(ic, 6, 10, 11, 3, 4)
    ic.add('<g transform="rotate(-40 22 22)">')
    rect(ic, 15, 18, 15, 8, RED, RED, r=1.5)
    rect(ic, 15, 18, 5, 8, WHITE, RED, r=1.5)
    ic.add('</g>')


@icon("reviseannot.svg", 32)
def _(ic):
    path(ic, "M3 5H29V21H14L8 27V21H3Z", RED, RED_L)
    text_lines(ic, 8, 10, 16, 2, 5, RED)


@icon("revisedelete.svg", 32)
def _(ic):
    text_lines(ic, 3, 16, 26, 1, 0, GREY, 3)
    path(ic, "M5 16H22C27 16 28 9 24 8C20 7 20 13 24 15L28 19", RED, sw=2.2)


@icon("reviseinsert.svg", 32)
def _(ic):
    line(ic, 3, 12, 13, 12, GREY, 3)
    line(ic, 19, 12, 29, 12, GREY, 3)
    poly(ic, [(9, 26), (16, 14), (23, 26)], RED, sw=2.6, closed=False)


@icon("revisereplace.svg", 32)
def _(ic):
    line(ic, 3, 21, 29, 21, GREY, 3)
    rect(ic, 10, 16, 12, 10, "none", RED, sw=2)
    path(ic, "M16 16V10H24", RED, sw=2)
    poly(ic, [(24, 6), (29, 10), (24, 14)], None, RED)


@icon("revisemove.svg", 32)
def _(ic):
    line(ic, 3, 24, 29, 24, GREY, 3)
    path(ic, "M6 19V14H14V19", RED, sw=2.2)
    path(ic, "M10 14V7H24V16", RED, sw=2.2)
    poly(ic, [(20, 15), (28, 15), (24, 21)], None, RED)


def spacing(ic, wider):
    rect(ic, 3, 7, 4, 18, GREY, None, r=1)
    rect(ic, 25, 7, 4, 18, GREY, None, r=1)
    if wider:
        arrow(ic, 16, 16, 9, 16, RED, sw=3, hs=8)
        arrow(ic, 16, 16, 23, 16, RED, sw=3, hs=8)
    else:
        arrow(ic, 8, 16, 15, 16, RED, sw=3, hs=8)
        arrow(ic, 24, 16, 17, 16, RED, sw=3, hs=8)


icon("revisespaceinc.svg", 16)(lambda ic: spacing(ic, True))
icon("revisespacedec.svg", 16)(lambda ic: spacing(ic, False))


def shift(ic, forward):
    if forward:
        rect(ic, 3, 6, 4, 20, GREY, None, r=1)
        arrow(ic, 28, 16, 10, 16, RED, sw=3.2, hs=10)
    else:
        rect(ic, 25, 6, 4, 20, GREY, None, r=1)
        arrow(ic, 4, 16, 22, 16, RED, sw=3.2, hs=10)


icon("reviseforward.svg", 16)(lambda ic: shift(ic, True))
icon("reviseback.svg", 16)(lambda ic: shift(ic, False))


# seals and signatures

@icon("seal.svg", 32)
def _(ic):
    seal(ic, 16, 16, 12.5)
    path(ic, "M8 10.5A10 10 0 0 1 24 10.5", RED, sw=1.2)


@icon("crosspageseal.svg", 32)
def _(ic):
    page(ic, 2, 3, 14, 26, fold=0)
    page(ic, 16, 3, 14, 26, fold=0)
    circle(ic, 16, 16, 9, RED, RED_L, 2.2)
    star(ic, 16, 16, 4.2, 1.8, RED)


@icon("sealverify.svg", 32)
def _(ic):
    seal(ic, 13, 13, 10.5)
    badge(ic, 23.5, 23.5, 7, BLUE, "check")


@icon("chapter.svg", 32)
def _(ic):
    rect(ic, 3, 7, 26, 18, "none", RED, sw=2.2, r=3)
    rect(ic, 6.5, 10.5, 19, 11, "none", RED, sw=1)
    line(ic, 9, 14, 23, 14, RED, 2)
    line(ic, 9, 18.2, 19, 18.2, RED, 2)


@icon("preseal.svg", 32)
def _(ic):
    seal(ic, 16, 16, 12.5, dash="3.2 2.4")


@icon("stamp.svg", 32)
def _(ic):
    path(ic, "M12 3H20V8C20 11 23 12 23 15H9C9 12 12 11 12 8Z", GREY, BLUE_L)
    rect(ic, 4, 15, 24, 6, RED, RED, r=1.5)
    rect(ic, 6, 24, 20, 4, RED_L, RED, sw=1.2, r=1)


@icon("affix.svg", 32)
def _(ic):
    rect(ic, 5, 5, 22, 22, RED_L, RED, sw=2.4, r=2)
    for (x, y) in ((9, 9), (17, 9), (9, 17), (17, 17)):
        rect(ic, x, y, 6, 6, RED, None, r=0.8)


@icon("encrypt.svg", 32)
def _(ic):
    page(ic, 3, 3, 18, 24)
    text_lines(ic, 6, 10, 9, 3, 4)
    lock(ic, 22, 14, 13)


# in-place editing

@icon("edittext.svg", 32)
def _(ic):
    rect(ic, 3, 5, 26, 22, WHITE, GREY, r=1.5)
    letter(ic, "T", 7, 10, 12, GREY, 2.8)
    line(ic, 22, 9, 22, 23, BLUE, 2)
    line(ic, 19.5, 9, 24.5, 9, BLUE, 1.6)
    line(ic, 19.5, 23, 24.5, 23, BLUE, 1.6)


@icon("addtext.svg", 32)
def _(ic):
    letter(ic, "T", 3, 5, 20, GREY, 3.6)
    badge(ic, 23, 23, 7, BLUE, "plus")


@icon("addimage.svg", 32)
def _(ic):
    picture(ic, 2, 4, 24, 19)
    badge(ic, 24, 24, 7, BLUE, "plus")


@icon("exitedit.svg", 32)
def _(ic):
    path(ic, "M18 9V4H4V28H18V23", GREY, sw=2)
    arrow(ic, 10, 16, 29, 16, RED, hs=8, sw=2.8)


@icon("fontcolor.svg", 16)
def _(ic):
    # one colour: the editor recolours it to the text colour
    letter(ic, "A", 6, 2, 19, GREY, 3.8)
    rect(ic, 3, 25, 26, 5, GREY, None)


icon("bold.svg", 16)(lambda ic: letter(ic, "B", 8, 4, 24, GREY, 4))
icon("italic.svg", 16)(lambda ic: letter(ic, "I", 9, 4, 24, GREY, 3.6))


@icon("underlinetext.svg", 16)
def _(ic):
    letter(ic, "U", 8, 2, 21, GREY, 3.4)
    line(ic, 5, 29, 27, 29, BLUE, 3)


def align(ic, mode):
    for i, w in enumerate((26, 18, 26, 14)):
        y = 5 + i * 7.3
        x = {"left": 3, "center": 16 - w / 2, "right": 29 - w}[mode]
        line(ic, x, y, x + w, y, GREY if i % 2 == 0 else BLUE, 3)


icon("alignleft.svg", 16)(lambda ic: align(ic, "left"))
icon("aligncenter.svg", 16)(lambda ic: align(ic, "center"))
icon("alignright.svg", 16)(lambda ic: align(ic, "right"))


@icon("imageclip.svg", 32)
def _(ic):
    picture(ic, 8, 8, 17, 15)
    poly(ic, [(8, 2), (8, 23), (30, 23)], GREY, sw=2.4, closed=False)
    poly(ic, [(2, 8), (25, 8), (25, 30)], GREY, sw=2.4, closed=False)


@icon("imagerotate.svg", 32)
def _(ic):
    picture(ic, 8, 10, 16, 14)
    arc_arrow(ic, 16, 17, 12.5, 200, 330, BLUE, hs=6)


@icon("imageinvert.svg", 32)
def _(ic):
    poly(ic, [(14, 6), (14, 26), (3, 26)], GREY, GREY_L)
    poly(ic, [(18, 6), (18, 26), (29, 26)], BLUE, BLUE_L)
    line(ic, 16, 2, 16, 30, GREY_M, 1.2, dash="2 2")
    arc_arrow(ic, 16, 11, 8, 220, 320, BLUE, sw=1.6, hs=4.5)


@icon("imagereplace.svg", 32)
def _(ic):
    picture(ic, 2, 2, 17, 14, GREY_M)
    picture(ic, 13, 16, 17, 14)
    arc_arrow(ic, 23, 9, 6, 180, 290, BLUE, hs=5)
    arc_arrow(ic, 9, 23, 6, 0, 110, BLUE, hs=5)


@icon("imagetrans.svg", 32)
def _(ic):
    rect(ic, 3, 3, 26, 26, WHITE, GREY, r=1.5)
    for r in range(4):
        for c in range(4):
            if (r + c) % 2 == 0:
                rect(ic, 3.8 + c * 6.1, 3.8 + r * 6.1, 6.1, 6.1, GREY_L, None)
    ic.add('<path d="M29 3V29H3Z" fill="%s" fill-opacity="0.75"/>' % BLUE)
    rect(ic, 3, 3, 26, 26, "none", GREY, r=1.5)


# tools tab

@icon("merge.svg", 32)
def _(ic):
    page(ic, 2, 2, 11, 13, fold=3)
    page(ic, 2, 17, 11, 13, fold=3)
    page(ic, 19, 9, 11, 14, fold=3)
    arrow(ic, 13, 8.5, 19, 14, BLUE, hs=5)
    arrow(ic, 13, 23.5, 19, 18, BLUE, hs=5)


@icon("split.svg", 32)
def _(ic):
    page(ic, 2, 9, 11, 14, fold=3)
    page(ic, 19, 2, 11, 13, fold=3)
    page(ic, 19, 17, 11, 13, fold=3)
    arrow(ic, 13, 14, 19, 8.5, BLUE, hs=5)
    arrow(ic, 13, 18, 19, 23.5, BLUE, hs=5)


@icon("schemacheck.svg", 32)
def _(ic):
    page(ic, 3, 3, 18, 25)
    text_lines(ic, 6, 10, 9, 4, 4)
    badge(ic, 23, 23, 7, BLUE, "check")


@icon("antifake.svg", 32)
def _(ic):
    path(ic, "M16 3L27 7V15C27 22 22 27 16 29C10 27 5 22 5 15V7Z", BLUE, BLUE_L, 1.8)
    for r in (3, 6):
        path(ic, "M%s 19A%s %s 0 0 1 %s 19" % (f(16 - r), f(r), f(r), f(16 + r)), BLUE, sw=1.6)
    line(ic, 16, 19, 16, 23, BLUE, 1.6)


# system menu and quick access

@icon("menu.svg", 16)
def _(ic):
    path(ic, "M6 3H20L27 10V29H6Z", WHITE, "none", 2.6)
    text_lines(ic, 11, 15, 11, 3, 5, WHITE, 2.6, last=1)


@icon("newblank.svg", 32)
def _(ic):
    page(ic, 5, 3, 19, 25)
    badge(ic, 24, 23, 6.5, BLUE, "plus")


@icon("newfromfile.svg", 32)
def _(ic):
    page(ic, 3, 3, 17, 22)
    text_lines(ic, 6, 10, 8, 3, 4)
    page(ic, 16, 12, 13, 17, fold=4, fill=BLUE_L, stroke=BLUE)


@icon("newfromfiles.svg", 32)
def _(ic):
    page(ic, 2, 2, 12, 16, fold=3)
    page(ic, 8, 6, 12, 16, fold=3)
    page(ic, 17, 12, 12, 17, fold=4, fill=BLUE_L, stroke=BLUE)
    arrow(ic, 14, 24, 18, 24, BLUE, hs=4, sw=1.6)


@icon("open.svg", 32)
def _(ic):
    folder(ic, 3, 6, 26, 21)
    path(ic, "M3 27L8 15H30L25 27Z", BLUE, WHITE)


@icon("openlocal.svg", 32)
def _(ic):
    folder(ic, 2, 4, 24, 18)
    monitor(ic, 14, 14, 16, 11, WHITE)


@icon("openremote.svg", 32)
def _(ic):
    path(ic, cloud_path(2, 5, 28, 20), BLUE, BLUE_L, 1.8)
    arrow(ic, 16, 14, 16, 29, BLUE, hs=6)


@icon("recent.svg", 32)
def _(ic):
    circle(ic, 16, 16, 12.5, GREY, WHITE, 1.8)
    poly(ic, [(16, 8), (16, 16), (22, 19)], BLUE, sw=2.4, closed=False)


icon("save.svg", 32)(lambda ic: floppy(ic, 4, 4, 24))


@icon("saveas.svg", 32)
def _(ic):
    floppy(ic, 2, 2, 22)
    ic.add('<g transform="rotate(45 24 22)">')
    rect(ic, 21.5, 12, 5, 14, GREY, WHITE, r=0.8)
    poly(ic, [(21.5, 26), (26.5, 26), (24, 30)], GREY, GREY)
    ic.add('</g>')


@icon("export.svg", 32)
def _(ic):
    page(ic, 3, 3, 18, 25)
    text_lines(ic, 6, 10, 9, 4, 4)
    arrow(ic, 14, 19, 30, 19, BLUE, hs=7)


@icon("exportimage.svg", 32)
def _(ic):
    picture(ic, 2, 4, 21, 18)
    arrow(ic, 14, 26, 30, 26, BLUE, hs=7)


icon("print.svg", 32)(lambda ic: printer(ic, 3, 4, 26))


@icon("property.svg", 32)
def _(ic):
    page(ic, 4, 3, 19, 25)
    text_lines(ic, 7, 10, 10, 3, 4)
    circle(ic, 23, 23, 7, WHITE, BLUE, 1.2)
    rect(ic, 21.9, 22, 2.2, 5.5, WHITE, None)
    circle(ic, 23, 19.3, 1.3, None, WHITE)


icon("lock.svg", 32)(lambda ic: lock(ic, 16, 3, 20))
icon("setting.svg", 32)(lambda ic: gear(ic, 16, 16, 13))


@icon("manual.svg", 32)
def _(ic):
    path(ic, "M6 4H24C25 4 26 5 26 6V28H8C7 28 6 27 6 26Z", BLUE, BLUE_L)
    line(ic, 10, 4, 10, 28, BLUE)
    text_lines(ic, 13, 10, 9, 2, 4, BLUE)


@icon("website.svg", 32)
def _(ic):
    circle(ic, 16, 16, 12.5, BLUE, BLUE_L, 1.8)
    ellipse(ic, 16, 16, 5.5, 12.5, BLUE, "none", 1.4)
    line(ic, 3.5, 16, 28.5, 16, BLUE, 1.4)
    path(ic, "M6 9.5H26M6 22.5H26", BLUE, sw=1.2)


@icon("update.svg", 32)
def _(ic):
    arc_arrow(ic, 16, 16, 12, 140, 400, BLUE, hs=6)
    arrow(ic, 16, 8, 16, 23, GREY, hs=6)


@icon("fileassoc.svg", 32)
def _(ic):
    page(ic, 3, 3, 17, 23)
    ic.add('<g transform="rotate(-45 22 22)">')
    rect(ic, 14, 19, 9, 6, "none", BLUE, sw=2.4, r=3)
    rect(ic, 21, 19, 9, 6, "none", BLUE, sw=2.4, r=3)
    ic.add('</g>')


@icon("thanks.svg", 32)
def _(ic):
    path(ic, "M16 28C6 21 3 16 3 11A6.5 6.5 0 0 1 16 8A6.5 6.5 0 0 1 29 11C29 16 26 21 16 28Z", RED, RED_L, 1.8)


@icon("about.svg", 32)
def _(ic):
    circle(ic, 16, 16, 12.5, BLUE, BLUE, 1.2)
    rect(ic, 14.4, 13.5, 3.2, 10, WHITE, None, r=1)
    circle(ic, 16, 9.2, 1.9, None, WHITE)


@icon("close.svg", 32)
def _(ic):
    page(ic, 4, 3, 19, 25)
    text_lines(ic, 7, 10, 10, 3, 4)
    badge(ic, 23, 23, 7, GREY, "x")


@icon("exit.svg", 32)
def _(ic):
    path(ic, "M10 7.5A11 11 0 1 0 22 7.5", RED, sw=2.6)
    line(ic, 16, 3, 16, 15, RED, 2.6)


icon("qa_open.svg", 16)(lambda ic: folder(ic, 2, 5, 28, 22, BLUE_L, BLUE))
icon("qa_save.svg", 16)(lambda ic: floppy(ic, 3, 3, 26))


@icon("qa_saveas.svg", 16)
def _(ic):
    floppy(ic, 2, 2, 22)
    line(ic, 18, 29, 29, 18, GREY, 3.4)


icon("qa_print.svg", 16)(lambda ic: printer(ic, 2, 3, 28))


def main():
    for name, (size, fn) in sorted(ICONS.items()):
        ic = Icon(size)
        fn(ic)
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as fh:
            fh.write(ic.svg())
    print("%d icons written to %s" % (len(ICONS), OUT))


if __name__ == "__main__":
    main()
