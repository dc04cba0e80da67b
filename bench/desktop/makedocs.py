#!/usr/bin/env python3
"""Bench documents, written from scratch into DIR: text-1.pdf, text-1000.pdf, scan-1.pdf and
scan-1.ofd (two 2480x3508 JPEG pages at 300 dpi), text-1.ofd, text-1000.ofd, scan-10.pdf (ten such pages) and
scan-1g.pdf (1 GB of them, the ten pictures over and over). Text and scan marks are strong red, the ink the frame
watch looks for; every page reads differently so a page turn changes the screen. With the suite's bench_cjkdocs
at hand (BENCH_CJKDOCS, default build/bin/bench_cjkdocs), also cjk-1.pdf and cjk-1000.pdf (Chinese in an embedded
Noto Serif CJK subset) and their OFD twins converted by the engine.
  makedocs.py DIR   (needs ImageMagick `convert` for the scanned pages)"""
import os, subprocess, sys, zipfile

LINES = 40


def words(page, line):
    return "Page %d line %d: the quick brown fox jumps over the lazy dog %d times" % (page, line, page * line % 97)


def pdf(objects):
    """Objects numbered from 1; object 1 the catalog."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def text_pdf(pages):
    # 1 catalog, 2 pages, 3 font, then per page: page, content.
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(pages))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for p in range(1, pages + 1):
        ops = [b"0.86 0 0 rg BT /F1 13 Tf 56 790 Td 17 TL"]
        for line in range(LINES):
            ops.append(b"(%s) '" % words(p, line).encode())
        ops.append(b"ET")
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                    b"/Contents %d 0 R >>" % (len(objs) + 2))
        objs.append(stream(b"\n".join(ops)))
    return pdf(objs)


def scan_jpeg(path, page):
    subprocess.run(["convert", "-size", "2480x3508", "xc:#f3eee2", "-attenuate", "0.4", "+noise", "Gaussian",
                    "-fill", "#d81010", "-pointsize", "64"] +
                   sum([["-annotate", "+200+%d" % (300 + 140 * i), words(page, i)] for i in range(22)], []) +
                   ["-quality", "85", path], check=True)


def scan_jpegs(dirname, pages=2):
    out = []
    for p in range(1, pages + 1):
        jpg = os.path.join(dirname, "scan-%d.jpg" % p)
        scan_jpeg(jpg, p)
        out.append(open(jpg, "rb").read())
        os.remove(jpg)
    return out


def scan_pdf_file(path, jpegs, size):
    """A scanned PDF of at least `size` bytes, written as it goes: the pages cycle through `jpegs`."""
    pages = -(-size // (sum(len(j) for j in jpegs) // len(jpegs)))
    offsets = {}
    with open(path, "wb") as f:
        def obj(n, body):
            offsets[n] = f.tell()
            f.write(b"%d 0 obj\n" % n + body + b"\nendobj\n")
        f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        obj(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (3 + 3 * i) for i in range(pages)),
                                                             pages))
        for i in range(pages):
            n = 3 + 3 * i
            obj(n, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im %d 0 R >> >> "
                   b"/Contents %d 0 R >>" % (n + 1, n + 2))
            obj(n + 1, stream(jpegs[i % len(jpegs)], b"/Type /XObject /Subtype /Image /Width 2480 /Height 3508 "
                                                     b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "))
            obj(n + 2, stream(b"q 595 0 0 842 0 0 cm /Im Do Q"))
        xref = f.tell()
        count = 3 + 3 * pages
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % count)
        for n in range(1, count):
            f.write(b"%010d 00000 n \n" % offsets[n])
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref))


def scan_pdf(jpegs):
    pages = len(jpegs)
    kids = b" ".join(b"%d 0 R" % (3 + 3 * i) for i in range(pages))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)]
    for data in jpegs:
        n = len(objs) + 1
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im %d 0 R >> >> "
                    b"/Contents %d 0 R >>" % (n + 1, n + 2))
        objs.append(stream(data, b"/Type /XObject /Subtype /Image /Width 2480 /Height 3508 /ColorSpace /DeviceRGB "
                                 b"/BitsPerComponent 8 /Filter /DCTDecode "))
        objs.append(stream(b"q 595 0 0 842 0 0 cm /Im Do Q"))
    return pdf(objs)


NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'


def xml(body):
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + body


def text_ofd(path, pages):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("OFD.xml", xml('<ofd:OFD %s DocType="OFD" Version="1.0"><ofd:DocBody><ofd:DocInfo>'
                                  '<ofd:DocID>0123456789abcdef</ofd:DocID><ofd:Title>bench</ofd:Title></ofd:DocInfo>'
                                  '<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>' % NS))
        z.writestr("Doc_0/PublicRes.xml", xml('<ofd:Res %s BaseLoc="Res"><ofd:Fonts><ofd:Font ID="2" FontName="Arial" '
                                              'FamilyName="Arial"/></ofd:Fonts></ofd:Res>' % NS))
        refs = []
        nid = 10
        for p in range(1, pages + 1):
            pid = nid = nid + 1
            refs.append('<ofd:Page ID="%d" BaseLoc="Pages/Page_%d/Content.xml"/>' % (pid, p - 1))
            objs = []
            for line in range(LINES):
                nid += 1
                y = 18 + line * 6.0
                objs.append('<ofd:TextObject ID="%d" Boundary="20 %.1f 180 6" Font="2" Size="4.6">'
                            '<ofd:FillColor Value="220 0 0"/><ofd:TextCode X="0" Y="4.6">%s</ofd:TextCode>'
                            '</ofd:TextObject>' % (nid, y, words(p, line)))
            nid += 1
            z.writestr("Doc_0/Pages/Page_%d/Content.xml" % (p - 1),
                       xml('<ofd:Page %s><ofd:Content><ofd:Layer ID="%d">%s</ofd:Layer></ofd:Content></ofd:Page>'
                           % (NS, nid, "".join(objs))))
        z.writestr("Doc_0/Document.xml", xml(
            '<ofd:Document %s><ofd:CommonData><ofd:MaxUnitID>%d</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297'
            '</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>'
            '<ofd:Pages>%s</ofd:Pages></ofd:Document>' % (NS, nid + 1, "".join(refs))))


def scan_ofd(path, jpegs):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("OFD.xml", xml('<ofd:OFD %s DocType="OFD" Version="1.0"><ofd:DocBody><ofd:DocInfo>'
                                  '<ofd:DocID>0123456789abcdef</ofd:DocID><ofd:Title>scan</ofd:Title></ofd:DocInfo>'
                                  '<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>' % NS))
        media, refs = [], []
        for i, data in enumerate(jpegs):
            z.writestr("Doc_0/Res/scan%d.jpg" % i, data, zipfile.ZIP_STORED)
            media.append('<ofd:MultiMedia ID="%d" Type="Image" Format="JPEG"><ofd:MediaFile>scan%d.jpg</ofd:MediaFile>'
                         '</ofd:MultiMedia>' % (2 + i, i))
            pid = 100 + 10 * i
            refs.append('<ofd:Page ID="%d" BaseLoc="Pages/Page_%d/Content.xml"/>' % (pid, i))
            z.writestr("Doc_0/Pages/Page_%d/Content.xml" % i,
                       xml('<ofd:Page %s><ofd:Content><ofd:Layer ID="%d"><ofd:ImageObject ID="%d" '
                           'Boundary="0 0 210 297" CTM="210 0 0 297 0 0" ResourceID="%d"/></ofd:Layer></ofd:Content>'
                           '</ofd:Page>' % (NS, pid + 1, pid + 2, 2 + i)))
        z.writestr("Doc_0/DocumentRes.xml", xml('<ofd:Res %s BaseLoc="Res"><ofd:MultiMedias>%s</ofd:MultiMedias>'
                                                '</ofd:Res>' % (NS, "".join(media))))
        z.writestr("Doc_0/Document.xml", xml(
            '<ofd:Document %s><ofd:CommonData><ofd:MaxUnitID>%d</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297'
            '</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>'
            '<ofd:Pages>%s</ofd:Pages></ofd:Document>' % (NS, 100 + 10 * len(jpegs), "".join(refs))))


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    for n in (1, 1000):
        open(os.path.join(d, "text-%d.pdf" % n), "wb").write(text_pdf(n))
        text_ofd(os.path.join(d, "text-%d.ofd" % n), n)
    jpegs = scan_jpegs(d)
    open(os.path.join(d, "scan-1.pdf"), "wb").write(scan_pdf(jpegs))
    scan_ofd(os.path.join(d, "scan-1.ofd"), jpegs)
    jpegs = scan_jpegs(d, 10)
    open(os.path.join(d, "scan-10.pdf"), "wb").write(scan_pdf(jpegs))
    scan_pdf_file(os.path.join(d, "scan-1g.pdf"), jpegs, 1 << 30)
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    cjk = os.environ.get("BENCH_CJKDOCS", os.path.join(top, "build", "bin", "bench_cjkdocs"))
    if os.access(cjk, os.X_OK):
        subprocess.run([cjk, d], check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    else:
        print("makedocs: no %s, the CJK rows are left out" % cjk, file=sys.stderr)


if __name__ == "__main__":
    main()
