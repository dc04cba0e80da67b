#pragma once
// Generated documents shared by the benchmark programs (they link tests/support/ofdbuilder).
#include "ofdbuilder.h"

#include <QString>
#include <functional>

// An OFD of `pages` A4 pages, each with 30 lines of 4.2 mm text in font 1 (宋体); `lineText(page, line)`
// gives each line's text, both numbers counted from 1.
inline QByteArray textLinesDocument(int pages, const std::function<QString(int, int)>& lineText)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int page = 1; page <= pages; ++page) {
        QString objects;
        for (int line = 1; line <= 30; ++line) {
            const QString text = lineText(page, line);
            const QString deltaX =
                text.size() > 1 ? QStringLiteral(" DeltaX=\"g %1 4.2\"").arg(text.size() - 1) : QString();
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\"%3>%4</ofd:TextCode></ofd:TextObject>")
                           .arg(999 + line)
                           .arg(20 + (line - 1) * 8.5)
                           .arg(deltaX, text.toHtmlEscaped());
        }
        b.addPage(objects);
    }
    return b.build();
}

// The same document with every line reading "第<page>页第<line>行：<tail>".
inline QByteArray textLinesDocument(int pages, const QString& tail)
{
    return textLinesDocument(pages, [&tail](int page, int line) {
        return QStringLiteral("第%1页第%2行：%3").arg(page).arg(line).arg(tail);
    });
}
