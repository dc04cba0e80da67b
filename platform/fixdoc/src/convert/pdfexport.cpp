// The engine's PDF export: any document's pages through Qt's PDF writer, with a text
// layer and its character maps repaired. Unlike rendering, it needs a QGuiApplication: Qt's
// PDF writer and the text layer's fonts come from Qt's font database.
#include "fixdoc/fixdocument.h"
#include "fvbase/atomicfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

namespace fixdoc {

namespace {

// Qt's PDF writer maps each glyph back to the lowest code point that shows it, so an
// ideograph sharing its glyph with a CJK radical (U+2E80..U+2FDF) would read back as the
// radical. The ToUnicode maps are rewritten with the characters that were drawn.
QByteArray fixToUnicode(const QByteArray& pdf, const QHash<ushort, ushort>& radicals)
{
    if (radicals.isEmpty())
        return pdf;
    QSet<int> cmaps;
    QRegularExpression ref(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    const QString latin = QString::fromLatin1(pdf.constData(), pdf.size()); // NULs included
    for (auto it = ref.globalMatch(latin); it.hasNext();)
        cmaps.insert(it.next().captured(1).toInt());
    if (cmaps.isEmpty())
        return pdf;
    QRegularExpression objStart(QStringLiteral("(?:^|[\\r\\n])(\\d+) 0 obj"));
    QByteArray out;
    QMap<int, qint64> offsets;
    int pos = 0;
    auto m = objStart.match(latin, pos);
    if (!m.hasMatch())
        return pdf;
    out = pdf.left(m.capturedStart(1));
    while (m.hasMatch()) {
        const int num = m.captured(1).toInt();
        const int start = m.capturedStart(1);
        int end = pdf.indexOf("endobj", start);
        if (end < 0)
            return pdf;
        end += 6;
        QByteArray obj = pdf.mid(start, end - start);
        if (cmaps.contains(num)) {
            const int s0 = obj.indexOf("stream");
            const int e0 = obj.lastIndexOf("endstream");
            if (s0 < 0 || e0 < s0)
                return pdf;
            int dataStart = s0 + 6;
            if (obj.mid(dataStart, 2) == "\r\n")
                dataStart += 2;
            else if (obj.at(dataStart) == '\n')
                ++dataStart;
            QByteArray dict = obj.left(s0);
            QRegularExpression len(QStringLiteral("/Length\\s+(\\d+)(?!\\s+0\\s+R)"));
            const auto lm = len.match(QString::fromLatin1(dict));
            const int length = lm.hasMatch() ? lm.captured(1).toInt() : -1;
            if (length < 0 || dataStart + length > e0)
                return pdf;
            const QByteArray raw = obj.mid(dataStart, length);
            const bool flate = dict.contains("/FlateDecode");
            QByteArray text;
            if (flate) {
                QByteArray prefixed(4, '\0');
                const quint32 guess = quint32(qMax(1024, raw.size() * 16));
                prefixed[0] = char(guess >> 24);
                prefixed[1] = char(guess >> 16);
                prefixed[2] = char(guess >> 8);
                prefixed[3] = char(guess);
                text = qUncompress(prefixed + raw);
                if (text.isEmpty())
                    return pdf;
            } else {
                text = raw;
            }
            // Targets are the tokens that do not start a line; sources (glyph codes) do.
            QString cmap = QString::fromLatin1(text);
            QRegularExpression tok(QStringLiteral("(?<!^)(?<!\\n)<([0-9A-Fa-f]{4})>"),
                                   QRegularExpression::MultilineOption);
            QString fixed;
            int last = 0;
            for (auto it = tok.globalMatch(cmap); it.hasNext();) {
                const auto t = it.next();
                const ushort v = ushort(t.captured(1).toUInt(nullptr, 16));
                if (!radicals.contains(v))
                    continue;
                fixed += cmap.midRef(last, t.capturedStart() - last);
                fixed += QStringLiteral("<%1>").arg(radicals.value(v), 4, 16, QLatin1Char('0')).toUpper();
                last = t.capturedEnd();
            }
            fixed += cmap.midRef(last);
            QByteArray data = fixed.toLatin1();
            if (flate)
                data = qCompress(data).mid(4);
            dict.replace(lm.capturedStart(1), lm.capturedLength(1), QByteArray::number(data.size()));
            obj = dict + "stream\n" + data + "\nendstream\nendobj";
        }
        if (!out.endsWith('\n'))
            out += '\n';
        offsets[num] = out.size();
        out += obj;
        pos = end;
        m = objStart.match(latin, pos);
    }
    const int trailer = pdf.indexOf("trailer", pos);
    const int startxref = pdf.indexOf("startxref", trailer);
    if (trailer < 0 || startxref < 0)
        return pdf;
    out += '\n';
    const qint64 xref = out.size();
    const int count = offsets.isEmpty() ? 1 : offsets.lastKey() + 1;
    out += "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    for (int i = 1; i < count; ++i)
        out += offsets.contains(i) ? QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n"
                                   : QByteArray("0000000000 65535 f \n");
    out += pdf.mid(trailer, startxref - trailer);
    out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Radical code points that show the same glyph as a drawn character, to that character.
void noteRadicals(const QFont& font, QChar c, QHash<ushort, ushort>* map, QSet<ushort>* seen)
{
    if (c.unicode() < 0x3000 || seen->contains(c.unicode()))
        return;
    seen->insert(c.unicode());
    static QMutex mutex;   // exports on several threads share the table below
    QMutexLocker lock(&mutex);
    static QHash<QString, QHash<quint32, ushort>> radicalGlyphs; // family -> glyph -> radical
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    auto it = radicalGlyphs.find(font.family());
    if (it == radicalGlyphs.end()) {
        QHash<quint32, ushort> g;
        for (ushort r = 0x2E80; r <= 0x2FDF; ++r) {
            const auto idx = raw.glyphIndexesForString(QString(QChar(r)));
            if (!idx.isEmpty() && idx[0])
                g.insert(idx[0], r);
        }
        it = radicalGlyphs.insert(font.family(), g);
    }
    const auto idx = raw.glyphIndexesForString(QString(c));
    if (!idx.isEmpty() && it->contains(idx[0]))
        map->insert(it->value(idx[0]), c.unicode());
}

} // namespace

// The page is painted as the engine draws it, and its characters are laid over it as
// real (transparent) text so that the PDF keeps a text layer.
bool Document::exportPdf(const QString& dst, const QList<int>& pagesIn, QString* error) const
{
    return exportPdf(dst, pagesIn, std::function<bool()>(), error);
}

bool Document::exportPdf(const QString& dst, const QList<int>& pagesIn, const std::function<bool()>& abort,
                         QString* error) const
{
    const Document& src = *this;
    QList<int> pages = pagesIn;
    if (pages.isEmpty())
        for (int i = 1; i <= pageCount(); ++i)
            pages << i;
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QHash<ushort, ushort> radicals;
    QSet<ushort> seen;
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("FVDoc"));
        QPainter painter;
        for (int i = 0; i < pages.size(); ++i) {
            if (abort && abort())
                return fail(QCoreApplication::translate("fixdoc", "导出已取消"));
            const QSizeF ps = src.pageSize(pages[i]);
            if (!ps.isValid() || ps.isEmpty())
                return fail(QCoreApplication::translate("fixdoc", "页码超出范围"));
            writer.setPageSize(QPageSize(ps * (72.0 / 96.0), QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
                return fail(QCoreApplication::translate("fixdoc", "无法生成 PDF"));
            // Page units are 1/96 inch, the writer's resolution.
            painter.resetTransform();
            if (!src.paint(&painter, pages[i], RenderDefault | RenderWithoutTextLayer))
                return fail(QCoreApplication::translate("fixdoc", "第 %1 页无法绘制").arg(pages[i]));
            painter.save();
            painter.setPen(QColor(0, 0, 0, 0));
            for (const fixdoc::TextChar& c : src.pageText(pages[i])) {
                if (c.text.trimmed().isEmpty() || c.rect.height() <= 0)
                    continue;
                QFont font(QStringLiteral("Noto Serif CJK SC"));
                font.setPixelSize(qMax(1, qRound(c.rect.height())));
                painter.setFont(font);
                const QFontMetricsF fm(font);
                const double w = fm.horizontalAdvance(c.text);
                painter.save();
                painter.translate(c.rect.left(), c.rect.bottom() - fm.descent() * c.rect.height() / fm.height());
                if (w > 0 && c.rect.width() > 0)
                    painter.scale(c.rect.width() / w, 1.0);
                painter.drawText(QPointF(0, 0), c.text);
                for (QChar ch : c.text)
                    noteRadicals(font, ch, &radicals, &seen);
                painter.restore();
            }
            painter.restore();
        }
        if (!painter.end())
            return fail(QCoreApplication::translate("fixdoc", "无法生成 PDF"));
    }
    const QByteArray bytes = fixToUnicode(buffer.data(), radicals);
    QString why;
    if (!fvbase::writeFileAtomically(dst, bytes, &why))
        return fail(QCoreApplication::translate("fixdoc", "无法写入文件：%1（%2）").arg(dst, why));
    return true;
}

} // namespace fixdoc
