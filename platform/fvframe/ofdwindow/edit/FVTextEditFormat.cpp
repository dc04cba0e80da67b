#include "FVTextEditFormat.h"
#include "FVEditLog.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtNumeric>

QFont fvEditorFont(const QFont& runFont, double scale)
{
    QFont f = runFont;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * scale);
    const QString style = f.styleName();
    if (style.contains(QLatin1String("Bold")))
        f.setWeight(QFont::Bold);
    if (style.contains(QLatin1String("Black")))
        f.setWeight(QFont::Black);
    if (style.contains(QLatin1String("Italic")))
        f.setItalic(true);
    return f;
}

double fvEmAdvance(const QFont& font, uint ch)
{
    QFont f = font;
    f.setLetterSpacing(QFont::PercentageSpacing, 100);
    f.setPixelSize(1000);
    return QFontMetricsF(f).horizontalAdvance(QString::fromUcs4(&ch, 1)) / 1000.0;
}

namespace {

QString tabsAsSpaces(QString s) { return s.replace(QLatin1Char('\t'), QLatin1String("    ")); }

// The box spanned by two page points, enlarged by one page unit each way.
QRectF spanned(const QPointF& a, const QPointF& b)
{
    const double x = qMin(a.x(), b.x()), y = qMin(a.y(), b.y());
    return QRectF(x, y, qMax(a.x(), b.x()) + 1.0 - x, qMax(a.y(), b.y()) + 1.0 - y);
}

// A run of the editor: one fragment, or neighbouring fragments read from a page that differ
// only in their spacing.
struct EditorRun {
    QTextCharFormat fmt; // the first fragment's
    int position = 0;
    QString text;
    // Per UTF-16 unit of `text`: the distance from its character to the next in font sizes, NaN
    // when not kept; the second unit of a pair repeats the first's.
    QVector<double> em;
};

QTextCharFormat withoutSpacing(QTextCharFormat f)
{
    f.clearProperty(QTextFormat::FontLetterSpacing);
    f.clearProperty(QTextFormat::FontLetterSpacingType);
    f.clearProperty(kFvAdvanceProperty);
    f.clearProperty(kFvSourceCharProperty);
    return f;
}

QList<EditorRun> editorRuns(const QTextBlock& block)
{
    QList<EditorRun> runs;
    double prevEm = qQNaN();
    int prevSource = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat fmt = frag.charFormat();
        const bool spaced = fmt.hasProperty(kFvAdvanceProperty) && fmt.hasProperty(kFvSourceCharProperty);
        if (runs.isEmpty() || !spaced || !runs.last().fmt.hasProperty(kFvAdvanceProperty)
            || withoutSpacing(runs.last().fmt) != withoutSpacing(fmt)) {
            EditorRun r;
            r.fmt = fmt;
            r.position = frag.position();
            runs << r;
        }
        const QString text = frag.text();
        runs.last().text += text;
        const double em = fmt.doubleProperty(kFvAdvanceProperty);
        const int source = fmt.intProperty(kFvSourceCharProperty);
        for (int i = 0; i < text.size(); ++i) {
            if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
                runs.last().em << runs.last().em.last();
                continue;
            }
            const uint ch = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                                ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                : text[i].unicode();
            if (!spaced) {
                runs.last().em << qQNaN();
            } else if (em == prevEm && source == prevSource) {
                // Typed after a character read from the page: its spacing at this one's width.
                runs.last().em << em + fvEmAdvance(fmt.font(), ch) - fvEmAdvance(fmt.font(), uint(source));
            } else {
                runs.last().em << em; // where a character of the page stood
            }
            prevEm = spaced ? em : qQNaN();
            prevSource = spaced ? source : -1;
        }
    }
    return runs;
}

// Page units from each character (code point) of a piece to the next, a quarter of a tab's for
// each of its four spaces; empty when no character carries its own.
QVector<double> pieceAdvances(const QString& piece, const QVector<double>& em, double sizeUnits)
{
    QVector<double> out;
    bool own = false;
    for (int k = 0; k < piece.size(); ++k) {
        if (piece[k].isLowSurrogate() && k > 0 && piece[k - 1].isHighSurrogate())
            continue; // one advance for the pair
        own = own || !qIsNaN(em[k]);
        const bool tab = piece[k] == QLatin1Char('\t');
        for (int t = tab ? 4 : 1; t > 0; --t)
            out << em[k] * sizeUnits / (tab ? 4 : 1);
    }
    return own ? out : QVector<double>();
}

} // namespace

// Unrounded: a whole-pixel caret would move the written line by up to half a pixel.
QRectF fvCaretRect(QTextEdit* editor, int position)
{
    QTextDocument* doc = editor->document();
    const QTextBlock block = doc->findBlock(position);
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid()) {
        QTextCursor at(doc);
        at.setPosition(position);
        return QRectF(editor->cursorRect(at));
    }
    const QPointF scroll(editor->horizontalScrollBar()->value(), editor->verticalScrollBar()->value());
    return QRectF(blockRect.topLeft() + QPointF(line.cursorToX(position - block.position()), line.y()) - scroll,
                  QSizeF(1, line.height()));
}

QList<FVDocObjectManager_Ofd::FontInfo> fvTextRuns(QTextEdit* editor, const QPointF& proxyPos, double scale,
                                                   double physicalDpi,
                                                   const std::function<QPointF(const QPointF&)>& toPage)
{
    QList<FVDocObjectManager_Ofd::FontInfo> out;
    const double zoom = scale > 0 ? scale : 1.0;
    // Editor viewport pixels to overlay pixels.
    const QPointF viewportAt(editor->viewport()->mapTo(editor, QPoint(0, 0)));
    auto overlay = [&](double x, double y) { return viewportAt + QPointF(x, y) + proxyPos; };
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        for (const EditorRun& run : editorRuns(block)) {
            const QTextCharFormat& fmt = run.fmt;
            const int p = run.position, n = run.text.size();
            const QString& text = run.text;
            FVDocObjectManager_Ofd::FontInfo rec;
            rec.font = fmt.font();
            rec.font.setPointSizeF(rec.font.pointSizeF() / zoom);
            rec.color = fmt.foreground().color();
            rec.backColor = fmt.background().color();
            const float s = float(fmt.fontLetterSpacing());
            rec.font.setLetterSpacing(QFont::PercentageSpacing, s == 0 ? 100.0 : s);
            qCDebug(lcOfdEdit, "endEdit(%s):%s", rec.font.family().toUtf8().constData(), text.toUtf8().constData());
            const double sizeUnits = rec.font.pointSizeF() * 96.0 / 72.0; // page units
            QFont measuring = rec.font;
            measuring.setPointSizeF(rec.font.pointSizeF() * physicalDpi / 96.0);
            const QFontMetricsF mm(measuring, editor);

            QRectF c = fvCaretRect(editor, p);
            // The line's top is the caret's: a character drawn from a fallback font can make the line
            // taller than the run's own font says.
            double lineLeft = c.left(), lineBottom = c.bottom(), lineTop = c.top();
            double lastRight = c.right(), lastBottom = c.bottom();
            int pieceStart = 0;
            auto put = [&](int from, int to, const QPointF& a, const QPointF& b) {
                if (to <= from)
                    return; // a run ending at a soft break leaves nothing to write
                const QString piece = text.mid(from, to - from);
                FVDocObjectManager_Ofd::FontInfo r = rec;
                r.text = tabsAsSpaces(piece);
                r.rect = spanned(toPage(a), toPage(b));
                r.advances = pieceAdvances(piece, run.em.mid(from, to - from), sizeUnits);
                out << r;
            };
            for (int i = 1; i <= n; ++i) {
                c = fvCaretRect(editor, p + i);
                lastRight = c.right();
                lastBottom = c.bottom();
                if (c.bottom() <= lineBottom)
                    continue;
                // The caret went down a line: the characters before it end the line above.
                const QRectF bound = mm.boundingRect(tabsAsSpaces(text.mid(pieceStart, i - pieceStart)));
                const QPointF origin = overlay(lineLeft, lineTop);
                put(pieceStart, i, origin, origin + QPointF(bound.width() + 1, mm.height()));
                lineTop = c.top();
                lineBottom = c.bottom();
                lineLeft = c.left();
                pieceStart = i;
            }
            put(pieceStart, n, overlay(lineLeft, lineTop), overlay(lastRight, lastBottom));
        }
    }
    return out;
}
