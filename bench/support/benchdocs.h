#pragma once
// Generated documents shared by the benchmark programs (they link the test OFD builder).
#include "ofdbuilder.h"

#include <QString>

// `pages` A4 pages of 30 text lines each, the line reading "第<page>页第<line>行：" and `label`.
inline QByteArray textLinesDocument(int pages, const QString& label)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i) {
        QString objects;
        for (int line = 0; line < 30; ++line)
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 25 4.2\">第%3页第%4行：%5</ofd:TextCode></ofd:TextObject>")
                           .arg(1000 + line).arg(20 + line * 8.5).arg(i + 1).arg(line + 1).arg(label);
        b.addPage(objects);
    }
    return b.build();
}
