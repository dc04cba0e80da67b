// PDF pages whose one path of many strokes takes the rasteriser seconds and much memory.
#pragma once

#include "handmadepdf.h"

#include <QByteArray>
#include <QList>

// A PDF of `pages` tall pages (300 x 1600 pt), each a blue square at a place of its own; page
// `slow` (0: none, -1: every page) adds one path of `segments` strokes zigzagging across the whole
// page height, which the engine fills in one go, for seconds, without asking whether to stop.
inline QByteArray pdfWithSlowPage(int pages, int slow, int segments)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (int i = 1; i <= pages; ++i) {
        const int pageId = objects.size() + 1;
        kids += QByteArray::number(pageId) + " 0 R ";
        QByteArray content = "0 0 1 rg " + QByteArray::number(20 * i) + " 1400 40 40 re f";
        if (i == slow || slow < 0) {
            content += "\n0.5 g 0 0 m";
            for (int k = 0; k < segments; ++k)
                content += " " + QByteArray::number(300.0 * k / segments, 'f', 3) + (k % 2 ? " 0 l" : " 1600 l");
            content += " f*";
        }
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 1600] /Contents " + QByteArray::number(pageId + 1)
                       + " 0 R >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return handMadePdf(objects);
}
