/*
 * Converts text formats and positions between the page and the rich-text editor. fvEditorFont()
 * enlarges a run's font by the view scale, and fvTextRuns() divides the scale out again when it
 * collects the edited text. It walks each fragment, a stretch of equal format, caret position by
 * caret position and cuts it where the caret drops to a lower line, so a fragment wrapped over
 * three lines gives three records with the same font and colours. Positions go from viewport to
 * overlay pixels and then through toPage to the page.
 */
#include "FVTextEditFormat.h"
#include "FVEditLog.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

QFont fvEditorFont(const QFont& runFont, double scale)
{
    QFont f = runFont;
    // A font sized in pixels reports -1 here and keeps its size; 12 points at scale 1.5 become 18.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * scale);
    const QString style = f.styleName();
    if (style.contains(QLatin1String("Bold")))
        f.setWeight(QFont::Bold);
    // Tested after Bold, so Black wins when a style name holds both words.
    if (style.contains(QLatin1String("Black")))
        f.setWeight(QFont::Black);
    if (style.contains(QLatin1String("Italic")))
        f.setItalic(true);
    return f;
}

namespace {

QString tabsAsSpaces(QString s) { return s.replace(QLatin1Char('\t'), QLatin1String("    ")); }

// The box spanned by two page points, enlarged by one page unit each way.
QRectF spanned(const QPointF& a, const QPointF& b)
{
    const double x = qMin(a.x(), b.x()), y = qMin(a.y(), b.y());
    // The points may come in either order: (10, 50) and (40, 30) give x 10, y 30, width 31 and
    // height 21.
    return QRectF(x, y, qMax(a.x(), b.x()) + 1.0 - x, qMax(a.y(), b.y()) + 1.0 - y);
}

} // namespace

QList<FVDocObjectManager_Ofd::FontInfo> fvTextRuns(QTextEdit* editor, const QPointF& proxyPos, double scale,
                                                   double physicalDpi,
                                                   const std::function<QPointF(const QPointF&)>& toPage)
{
    QList<FVDocObjectManager_Ofd::FontInfo> out;
    const double zoom = scale > 0 ? scale : 1.0;
    // Editor viewport pixels to overlay pixels.
    auto overlay = [&](double x, double y) {
        return QPointF(editor->viewport()->mapTo(editor, QPoint(qRound(x), qRound(y)))) + proxyPos;
    };
    QTextCursor cursor(editor->document());
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        // An empty paragraph has no fragments and so adds no record.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat fmt = frag.charFormat();
            const int p = frag.position(), n = frag.length();
            const QString text = frag.text();
            FVDocObjectManager_Ofd::FontInfo rec;
            rec.font = fmt.font();
            rec.font.setPointSizeF(rec.font.pointSizeF() / zoom);
            rec.color = fmt.foreground().color();
            rec.backColor = fmt.background().color();
            const float s = float(fmt.fontLetterSpacing());
            // A spacing of 0 means that the format sets none, which is 100 percent, the normal
            // spacing.
            rec.font.setLetterSpacing(QFont::PercentageSpacing, s == 0 ? 100.0 : s);
            qCDebug(lcOfdEdit, "endEdit(%s):%s", rec.font.family().toUtf8().constData(), text.toUtf8().constData());
            QFont measuring = rec.font;
            // Only for measuring: at 144 dpi a 12 point run is measured at 18 points, while the
            // record keeps 12.
            measuring.setPointSizeF(rec.font.pointSizeF() * physicalDpi / 96.0);
            const QFontMetricsF mm(measuring, editor);

            cursor.setPosition(p);
            QRect c = editor->cursorRect(cursor);
            // The line's top is the caret's: a character drawn from a fallback font can make the line
            // taller than the run's own font says.
            double lineLeft = c.left(), lineBottom = c.bottom(), lineTop = c.top();
            double lastRight = c.right(), lastBottom = c.bottom();
            int pieceStart = 0;
            auto put = [&](const QString& piece, const QPointF& a, const QPointF& b) {
                if (piece.isEmpty())
                    return; // a run ending at a soft break leaves nothing to write
                FVDocObjectManager_Ofd::FontInfo r = rec;
                r.text = tabsAsSpaces(piece);
                r.rect = spanned(toPage(a), toPage(b));
                out << r;
            };
            // A run of n characters has n + 1 caret positions; position p was read above, so the
            // loop runs up to and including n.
            for (int i = 1; i <= n; ++i) {
                cursor.setPosition(p + i);
                c = editor->cursorRect(cursor);
                lastRight = c.right();
                lastBottom = c.bottom();
                if (c.bottom() <= lineBottom)
                    continue;
                // The caret went down a line: the characters before it end the line above.
                const QString piece = text.mid(pieceStart, i - pieceStart);
                // The caret has already left the line, so its right end is computed from the
                // font's metrics, with tabs widened just as in the stored text.
                const QRectF bound = mm.boundingRect(tabsAsSpaces(piece));
                const QPointF origin = overlay(lineLeft, lineTop);
                    put(piece, origin, origin + QPointF(bound.width() + 1, mm.height()));
                lineTop = c.top();
                lineBottom = c.bottom();
                lineLeft = c.left();
                // If the caret drops at i = 4 in "abcdef", "abcd" has been written and the next
                // piece starts at index 4.
                pieceStart = i;
            }
            // The last line still has the caret at its end, so its corner comes from there instead
            // of from the metrics.
            put(text.mid(pieceStart), overlay(lineLeft, lineTop), overlay(lastRight, lastBottom));
        }
    }
    return out;
}
