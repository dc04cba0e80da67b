// The engine's PDF export: any document's pages through Qt's PDF writer, with a text
// layer and its character maps repaired. Unlike rendering, it needs a QGuiApplication: Qt's
// PDF writer and the text layer's fonts come from Qt's font database.
#include "fixdoc/fixdocument.h"
#include "fvbase/atomicfile.h"
#include "convert/pdfoutput.h"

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

// Radical code points that show the same glyph as a drawn character, to that character.
// Qt's PDF writer maps each glyph back to the lowest code point that shows it, so an ideograph
// sharing its glyph with a CJK radical (U+2E80..U+2FDF) would read back as the radical.
void noteRadicals(const QFont& font, QChar c, PdfOutput* runs, QSet<ushort>* seen)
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
        runs->noteMeant(it->value(idx[0]), QString(c));
}

} // namespace

// The page is painted as the engine draws it. OFD text is written as text in its own fonts; other
// formats' characters are laid over the page as transparent text so that the PDF keeps a text layer.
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
    PdfOutput runs;
    const bool ownText = src.format() == Format::Ofd;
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
            // Page units are 1/96 inch, the writer's resolution. OFD pictures keep their pixels
            // (a JPEG its bytes, see PdfOutput).
            painter.resetTransform();
            painter.setRenderHint(QPainter::LosslessImageRendering, ownText);
            runs.newPage();
            if (!src.paint(&painter, pages[i], RenderDefault | RenderWithoutTextLayer))
                return fail(QCoreApplication::translate("fixdoc", "第 %1 页无法绘制").arg(pages[i]));
            if (ownText)
                continue;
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
                    noteRadicals(font, ch, &runs, &seen);
                painter.restore();
            }
            painter.restore();
        }
        if (!painter.end())
            return fail(QCoreApplication::translate("fixdoc", "无法生成 PDF"));
    }
    const QByteArray bytes = runs.finish(buffer.data());
    QString why;
    if (!fvbase::writeFileAtomically(dst, bytes, &why))
        return fail(QCoreApplication::translate("fixdoc", "无法写入文件：%1（%2）").arg(dst, why));
    return true;
}

} // namespace fixdoc
