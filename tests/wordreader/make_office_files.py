#!/usr/bin/env python3
"""Writes the office files the office-document tests convert.

make_office_files.py <folder> [pages]
make_office_files.py --linked <folder> <url>
  <folder>/three.docx   a CJK heading and one known word per page ("word1" .. "wordN")
  <folder>/sheets.xlsx  two sheets
  <folder>/headings.docx  two chapters on pages 1 and 2, the second with a section
  <folder>/official.docx  a notice set in faces that are not installed: 方正小标宋简体 and 仿宋_GB2312
  --linked: <folder>/linked.docx, a picture linked (not embedded) from <url>
"""
import struct
import sys
import zlib

from docx import Document
from docx.enum.text import WD_BREAK
from openpyxl import Workbook


def write_docx(path, pages):
    doc = Document()
    doc.add_heading("办公文档转换测试", level=1)
    for n in range(1, pages + 1):
        doc.add_paragraph("第%d页 page %d known word%s here" % (n, n, "".join(chr(ord("a") + int(d)) for d in str(n))))
        doc.add_paragraph("这是一段中文正文，用来检查转换后的页面。" * 3)
        if n < pages:
            doc.paragraphs[-1].add_run().add_break(WD_BREAK.PAGE)
    doc.save(path)


def write_headings(path):
    doc = Document()
    doc.add_heading("第一章 总则", level=1)
    doc.add_paragraph("chapter one text")
    doc.paragraphs[-1].add_run().add_break(WD_BREAK.PAGE)
    doc.add_heading("第二章 细则", level=1)
    doc.add_paragraph("chapter two text")
    doc.add_heading("2.1 小节", level=2)
    doc.add_paragraph("section text")
    doc.save(path)


def write_official(path):
    from docx.oxml.ns import qn
    from docx.shared import Pt
    doc = Document()

    def run(paragraph, text, face, size):
        r = paragraph.add_run(text)
        r.font.name = face
        r._element.rPr.rFonts.set(qn("w:eastAsia"), face)
        r.font.size = Pt(size)

    run(doc.add_paragraph(), "关于印发办公文档转换办法的通知", "方正小标宋简体", 22)
    for n in range(3):
        run(doc.add_paragraph(), "各单位：现将 OFD 2024 办法印发给你们，请认真执行。officialword %d" % n, "仿宋_GB2312", 16)
    doc.save(path)


def write_xlsx(path):
    wb = Workbook()
    first = wb.active
    first.title = "第一页"
    first["A1"] = "表格一"
    first["B2"] = 42
    second = wb.create_sheet("第二页")
    second["A1"] = "表格二"
    second["C3"] = "sheetword"
    wb.save(path)


def tiny_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def write_linked(path, url):
    import io
    from docx.opc.constants import RELATIONSHIP_TYPE as RT
    from docx.oxml.ns import qn
    from docx.shared import Cm
    doc = Document()
    doc.add_paragraph("linked picture below")
    doc.add_picture(io.BytesIO(tiny_png()), width=Cm(3))
    # The picture is then only named: its relationship points outside, as Word's "link to file" writes it.
    blip = doc.element.body.findall(".//" + qn("a:blip"))[-1]
    rid = doc.part.relate_to(url, RT.IMAGE, is_external=True)
    del blip.attrib[qn("r:embed")]
    blip.set(qn("r:link"), rid)
    doc.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "--linked":
        write_linked(sys.argv[2] + "/linked.docx", sys.argv[3])
        sys.exit(0)
    folder = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    write_docx(folder + "/three.docx", pages)
    write_xlsx(folder + "/sheets.xlsx")
    write_headings(folder + "/headings.docx")
    write_official(folder + "/official.docx")
