#pragma once
// A generated text PDF for the PDF window benchmarks.
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// Writes an A4 PDF of `pages` pages, each with 40 lines of Chinese and Latin text, to `path`;
// false when it cannot be written.
inline bool benchWritePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    p.setFont(QFont(QStringLiteral("Sans"), 11));
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            p.drawText(
                QPointF(600, 600 + line * 240),
                QStringLiteral("第%1页 第%2行 The quick brown fox jumps over the lazy dog.").arg(i).arg(line + 1));
    }
    return p.end();
}
