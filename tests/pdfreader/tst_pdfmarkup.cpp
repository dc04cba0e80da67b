// The PDF window's text marks, handwriting and annotation buttons as a user meets them: the
// ribbon's button, a drag in the page view, save, and the file read back with poppler.
#include "FVAnnotPanel.h"
#include "FVDocViewScene.h"
#include "FVStatusBar.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "PdfTestFixture.h"
#include "convertfixtures.h"
#include "filebytes.h"
#include "handmadepdf.h"
#include "ribbonprobe.h"

#include <poppler-qt5.h>

#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace pdftest;

namespace {

using Points = QVector<QPointF>;

const double kPtToUnit = 96.0 / 72.0;

// A one-page A4 PDF with two lines of words, far apart from the rest of the page.
bool writeTwoLines(const QString& path)
{
    return convfix::writeTextPages(path, 14,
                                   {{{QPointF(100, 200), QStringLiteral("alpha beta gamma delta")},
                                     {QPointF(100, 230), QStringLiteral("epsilon zeta eta theta")}}});
}

// One page of three lines, "alpha beta gamma", "delta epsilon zeta" and "eta theta iota",
// shown turned by the page's /Rotate, or upright with the words drawn turned a quarter by
// their text matrix (lines running down the page, the next line to the left).
QByteArray turnedLinesPdf(int rotate, bool byMatrix)
{
    const QByteArray lines = "(alpha beta gamma) Tj 0 -24 Td (delta epsilon zeta) Tj 0 -24 Td (eta theta iota) Tj";
    const QByteArray content =
        "BT /F1 14 Tf " + QByteArray(byMatrix ? "0 -1 1 0 240 360 Tm " : "40 240 Td ") + lines + " ET";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + QByteArray(byMatrix ? "[0 0 300 400]" : "[0 0 400 300]")
            + " /Rotate " + QByteArray::number(rotate) + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// One page with a column of Chinese set vertically (a CID font written top to bottom), the
// characters 20 pt apart down the page from 20 pt below its top.
QByteArray verticalColumnPdf()
{
    const QString text = QStringLiteral("春眠不觉晓处处闻啼鸟");
    QByteArray codes, map;
    for (int i = 0; i < text.size(); ++i) {
        const QByteArray code = QByteArray::number(i + 1, 16).rightJustified(4, '0');
        codes += code;
        map += "<" + code + "> <" + QByteArray::number(text.at(i).unicode(), 16).rightJustified(4, '0') + ">\n";
    }
    const QByteArray content = "BT /F1 20 Tf 150 380 Td <" + codes + "> Tj ET";
    const QByteArray cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 "
        "def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
        + QByteArray::number(text.size()) + " beginbfchar\n" + map
        + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
        ">>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /Identity-V /DescendantFonts [6 0 R] "
        "/ToUnicode 7 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 1000 >>",
        "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
        "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
    });
}

// Page 1 of `path` as pdftoppm draws it, one pixel a page unit; null when it could not.
QImage popplerPicture(const QString& path, const QString& stem)
{
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                           QStringLiteral("-singlefile"), path, stem});
    if (!ppm.waitForFinished(60000) || ppm.exitCode() != 0)
        return QImage();
    return QImage(stem + QStringLiteral(".png"));
}

// The box of the pixels two pictures of one size differ in.
QRect changedPixels(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))), qAbs(qBlue(p) - qBlue(q))) > 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The words of page 1 in page units, in reading order.
QList<QPair<QString, QRectF>> wordsOf(const QString& path)
{
    QList<QPair<QString, QRectF>> out;
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    if (!pdf)
        return out;
    std::unique_ptr<Poppler::Page> page(pdf->page(0));
    for (Poppler::TextBox* b : page->textList()) {
        const QRectF r = b->boundingBox();
        out << qMakePair(b->text(), QRectF(r.topLeft() * kPtToUnit, r.size() * kPtToUnit));
        delete b;
    }
    return out;
}

QRectF wordRect(const QList<QPair<QString, QRectF>>& words, const QString& word)
{
    for (const auto& w : words)
        if (w.first == word)
            return w.second;
    return QRectF();
}

// The annotations of page 1 of the saved file (owned by the caller), with the page size in points.
QList<Poppler::Annotation*> annotationsOf(const QString& path, QSizeF* size = nullptr)
{
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    if (!pdf)
        return {};
    std::unique_ptr<Poppler::Page> page(pdf->page(0));
    if (size)
        *size = page->pageSizeF();
    return page->annotations();
}

// A poppler boundary (fractions of the page) on a page `pageUnits` large, in page units.
QRectF inUnits(const QRectF& r, const QSizeF& pageUnits)
{
    return QRectF(r.left() * pageUnits.width(), r.top() * pageUnits.height(), r.width() * pageUnits.width(),
                  r.height() * pageUnits.height())
        .normalized();
}

} // namespace

class TestPdfMarkup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dragAlongALine_data();
    void dragAlongALine();
    void dragAcrossTwoLines_data();
    void dragAcrossTwoLines();
    void dragOverNoText();
    void dragOverTurnedText_data();
    void dragOverTurnedText();
    void markAlongTurnedLine_data();
    void markAlongTurnedLine();
    void handwritingKeepsTheStroke();
    void oneButtonChecked();

private:
    PdfChildFrame* openTwoLines();
    QPoint at(const QPointF& unit) const;
    // Press at the first point, a move through every other point, release at the last.
    void drag(const Points& pts);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    OnePluginHost* m_host = nullptr;
    PdfChildFrame* m_w = nullptr;
    QString m_path;
    int m_n = 0;
};

void TestPdfMarkup::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestPdfMarkup::init()
{
    startHost(&m_mw, &m_plugin, &m_host);
    FVStatusBar::clearMessages();
    m_w = openTwoLines();
    QVERIFY(m_w);
}

void TestPdfMarkup::cleanup()
{
    m_w = nullptr;
    stopHost(m_mw, m_plugin, m_host);
}

PdfChildFrame* TestPdfMarkup::openTwoLines()
{
    m_path = freshPath(m_tmp, &m_n, QStringLiteral("lines.pdf"));
    if (!writeTwoLines(m_path))
        return nullptr;
    PdfChildFrame* w = openInHost(m_mw, m_plugin, m_path);
    if (w) {
        if (!QTest::qWaitForWindowExposed(m_mw))
            return nullptr;
        w->getView()->gotoPage(1);
        QCoreApplication::processEvents();
    }
    return w;
}

QPoint TestPdfMarkup::at(const QPointF& unit) const
{
    return m_w->getView()->physicalPagePosToclientViewPos(1, unit).toPoint();
}

void TestPdfMarkup::drag(const Points& pts)
{
    QWidget* vp = m_w->getView()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(pts.first()));
    for (int i = 1; i < pts.size(); ++i) {
        QMouseEvent move(QEvent::MouseMove, at(pts[i]), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at(pts.last()));
}

// ---------------------------------------------------------------- text marks

void TestPdfMarkup::dragAlongALine_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("subtype"); // Poppler::HighlightAnnotation::HighlightType
    QTest::addColumn<bool>("backwards");
    const struct {
        const char* button;
        int type;
    } tools[] = {{"annot_button_high_light", Poppler::HighlightAnnotation::Highlight},
                 {"annot_button_under_line", Poppler::HighlightAnnotation::Underline},
                 {"annot_button_squiggly_line", Poppler::HighlightAnnotation::Squiggly},
                 {"annot_button_strikeout_line", Poppler::HighlightAnnotation::StrikeOut}};
    for (const auto& t : tools) {
        QTest::addRow("%s forwards", t.button) << t.button << t.type << false;
        QTest::addRow("%s backwards", t.button) << t.button << t.type << true;
    }
}

// A level drag through the middle of a line marks its words, in the pen's colour, and the
// window goes back to the move tool.
void TestPdfMarkup::dragAlongALine()
{
    QFETCH(QString, button);
    QFETCH(int, subtype);
    QFETCH(bool, backwards);
    const auto words = wordsOf(m_path);
    const QRectF beta = wordRect(words, QStringLiteral("beta")), delta = wordRect(words, QStringLiteral("delta"));
    QVERIFY(beta.isValid() && delta.isValid());
    ribbonprobe::click(m_w, button);
    const QColor pen = m_w->annotPanel()->getAnnotSetting()->penColor;
    const double y = beta.center().y();
    Points line{{beta.left() + 1, y}, {(beta.left() + delta.right()) / 2, y}, {delta.right() - 1, y}};
    if (backwards)
        std::reverse(line.begin(), line.end());
    drag(line);
    QCOMPARE(m_w->getView()->tool(), 0);
    QVERIFY(m_w->save());

    QSizeF size;
    QList<Poppler::Annotation*> annots = annotationsOf(m_path, &size);
    QCOMPARE(annots.size(), 1);
    auto* h = dynamic_cast<Poppler::HighlightAnnotation*>(annots.first());
    QVERIFY(h);
    QCOMPARE(int(h->highlightType()), subtype);
    QCOMPARE(h->style().color().rgb(), pen.rgb());
    // The quadrilaterals together cover beta..delta and nothing of the line below.
    QRectF covered;
    for (const Poppler::HighlightAnnotation::Quad& q : h->highlightQuads())
        for (const QPointF& p : q.points)
            covered |= QRectF(QPointF(p.x() * size.width(), p.y() * size.height()) * kPtToUnit, QSizeF(0.01, 0.01));
    const QRectF want = beta.united(delta);
    const QRectF below = wordRect(words, QStringLiteral("zeta"));
    QVERIFY2(covered.adjusted(-1, -1, 1, 1).contains(want.adjusted(1, 1, -1, -1)) && covered.bottom() < below.top(),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(covered.left()).arg(covered.top()).arg(covered.right()).arg(covered.bottom())));
    // "alpha" was not under the drag.
    QVERIFY(covered.left() > wordRect(words, QStringLiteral("alpha")).center().x());
    qDeleteAll(annots);
}

void TestPdfMarkup::dragAcrossTwoLines_data()
{
    QTest::addColumn<QString>("button");
    for (const char* b : {"annot_button_high_light", "annot_button_under_line", "annot_button_squiggly_line",
                          "annot_button_strikeout_line"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

// A drag from the second word of one line to the first of the next marks the characters
// between them, as a text selection would: one quadrilateral per line, none over the gap.
void TestPdfMarkup::dragAcrossTwoLines()
{
    QFETCH(QString, button);
    const auto words = wordsOf(m_path);
    const QRectF gamma = wordRect(words, QStringLiteral("gamma")), zeta = wordRect(words, QStringLiteral("zeta"));
    const QRectF delta = wordRect(words, QStringLiteral("delta")), epsilon = wordRect(words, QStringLiteral("epsilon"));
    QVERIFY(gamma.isValid() && zeta.isValid() && delta.isValid() && epsilon.isValid());
    ribbonprobe::click(m_w, button);
    drag({gamma.center(), (gamma.center() + zeta.center()) / 2, zeta.center()});
    QVERIFY(m_w->save());
    QSizeF size;
    QList<Poppler::Annotation*> annots = annotationsOf(m_path, &size);
    QCOMPARE(annots.size(), 1);
    const QRectF box = inUnits(annots.first()->boundary(), size * kPtToUnit);
    QVERIFY(box.top() <= gamma.top() + 1 && box.bottom() >= zeta.bottom() - 1);
    auto* mark = dynamic_cast<Poppler::HighlightAnnotation*>(annots.first());
    QVERIFY(mark);
    QList<QRectF> lines;
    for (const Poppler::HighlightAnnotation::Quad& q : mark->highlightQuads()) {
        QRectF r;
        for (const QPointF& p : q.points)
            r |= QRectF(QPointF(p.x() * size.width(), p.y() * size.height()) * kPtToUnit, QSizeF(0.01, 0.01));
        lines << r;
    }
    QCOMPARE(lines.size(), 2);
    std::sort(lines.begin(), lines.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    const auto show = [](const QRectF& r) {
        return QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    };
    // The first line from the middle of gamma to its end, the second from its start to the
    // middle of zeta; neither reaches into the other line.
    const QRectF first(QPointF(gamma.center().x() + 4, gamma.top() + 1), delta.bottomRight() - QPointF(1, 1));
    const QRectF second(epsilon.topLeft() + QPointF(1, 1), QPointF(zeta.center().x() - 4, zeta.bottom() - 1));
    QVERIFY2(lines[0].adjusted(-1, -1, 1, 1).contains(first), qPrintable(show(lines[0]) + " / " + show(first)));
    QVERIFY2(lines[1].adjusted(-1, -1, 1, 1).contains(second), qPrintable(show(lines[1]) + " / " + show(second)));
    QVERIFY2(lines[0].bottom() < epsilon.center().y() && lines[1].top() > gamma.center().y(),
             qPrintable(show(lines[0]) + " / " + show(lines[1])));
    QVERIFY2(lines[0].left() > wordRect(words, QStringLiteral("beta")).center().x(), qPrintable(show(lines[0])));
    QVERIFY2(lines[1].right() < wordRect(words, QStringLiteral("eta")).center().x(), qPrintable(show(lines[1])));
    qDeleteAll(annots);
}

// A drag over blank paper marks nothing, says so and leaves the tool armed.
void TestPdfMarkup::dragOverNoText()
{
    ribbonprobe::click(m_w, QStringLiteral("annot_button_strikeout_line"));
    drag({{150, 700}, {300, 700}, {450, 710}});
    QCOMPARE(m_w->getView()->tool(), 10);
    QVERIFY(!m_w->getDocChanged());
    QVERIFY2(!FVStatusBar::messages().isEmpty() && FVStatusBar::messages().last().contains(QStringLiteral("没有文字")),
             qPrintable(FVStatusBar::messages().join('|')));
    // The next drag over the words still marks them.
    const QRectF beta = wordRect(wordsOf(m_path), QStringLiteral("beta"));
    drag({{beta.left(), beta.center().y()}, {beta.right(), beta.center().y()}});
    QVERIFY(m_w->getDocChanged());
}

void TestPdfMarkup::dragOverTurnedText_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<bool>("byMatrix");
    QTest::newRow("/Rotate 90") << 90 << false;
    QTest::newRow("/Rotate 180") << 180 << false;
    QTest::newRow("/Rotate 270") << 270 << false;
    QTest::newRow("turned by the text matrix") << 0 << true;
}

// Turned text reads along its own lines: a highlight drag from the first word to the last
// marks each line with one quadrilateral, and the same drag with 选择 copies the lines in order.
void TestPdfMarkup::dragOverTurnedText()
{
    QFETCH(int, rotate);
    QFETCH(bool, byMatrix);
    m_path = freshPath(m_tmp, &m_n, QStringLiteral("turned.pdf"));
    QVERIFY(fvWriteBytes(m_path, turnedLinesPdf(rotate, byMatrix)));
    m_w = openInHost(m_mw, m_plugin, m_path);
    QVERIFY(m_w);
    m_w->getView()->gotoPage(1);
    QCoreApplication::processEvents();
    const auto words = wordsOf(m_path);
    const QRectF alpha = wordRect(words, QStringLiteral("alpha")), gamma = wordRect(words, QStringLiteral("gamma"));
    const QRectF iota = wordRect(words, QStringLiteral("iota"));
    QVERIFY(alpha.isValid() && gamma.isValid() && iota.isValid());
    // Two units inside the first word's start and the last word's end, along the lines.
    QPointF along = gamma.center() - alpha.center();
    along = std::abs(along.x()) > std::abs(along.y()) ? QPointF(along.x() > 0 ? 1 : -1, 0)
                                                      : QPointF(0, along.y() > 0 ? 1 : -1);
    const auto half = [&](const QRectF& r) {
        return std::abs(along.x()) * r.width() / 2 + std::abs(along.y()) * r.height() / 2;
    };
    const QPointF from = alpha.center() - along * (half(alpha) - 2), to = iota.center() + along * (half(iota) - 2);

    ribbonprobe::click(m_w, QStringLiteral("annot_button_high_light"));
    drag({from, (from + to) / 2, to});
    QVERIFY(m_w->save());
    QSizeF size;
    QList<Poppler::Annotation*> annots = annotationsOf(m_path, &size);
    QCOMPARE(annots.size(), 1);
    auto* mark = dynamic_cast<Poppler::HighlightAnnotation*>(annots.first());
    QVERIFY(mark);
    QCOMPARE(mark->highlightQuads().size(), 3);
    qDeleteAll(annots);

    ribbonprobe::click(m_w, QStringLiteral("ribbon_button_xuanze"));
    drag({from, (from + to) / 2, to});
    QApplication::clipboard()->clear();
    QTest::keyClick(m_w->getView()->viewport(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha beta gamma\ndelta epsilon zeta\neta theta iota"));
}

void TestPdfMarkup::markAlongTurnedLine_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("rotate"); // the page's /Rotate; -1: an upright page of vertical text
    const char* buttons[] = {"annot_button_high_light", "annot_button_under_line", "annot_button_squiggly_line",
                             "annot_button_strikeout_line"};
    for (const char* b : buttons)
        for (int rotate : {0, 90, 270, -1})
            QTest::addRow("%s, %s", b,
                          rotate < 0 ? "vertical text" : qPrintable(QStringLiteral("/Rotate %1").arg(rotate)))
                << QString::fromLatin1(b) << rotate;
}

// A text mark on a line running down or up the page follows the line: poppler draws the saved
// mark along it, not across, and its quadrilateral starts at the text's top-left as read, the
// line's top edge running with the reading, its foot on the side the letters stand on.
void TestPdfMarkup::markAlongTurnedLine()
{
    QFETCH(QString, button);
    QFETCH(int, rotate);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm is not installed");
    const QString before = freshPath(m_tmp, &m_n, QStringLiteral("unmarked.pdf"));
    QVERIFY(fvWriteBytes(before, rotate < 0 ? verticalColumnPdf() : turnedLinesPdf(rotate, false)));
    m_path = freshPath(m_tmp, &m_n, QStringLiteral("marked.pdf"));
    QVERIFY(QFile::copy(before, m_path));
    m_w = openInHost(m_mw, m_plugin, m_path);
    QVERIFY(m_w);
    m_w->getView()->gotoPage(1);
    QCoreApplication::processEvents();

    // The first line: its box and the way it reads on the page.
    const auto words = wordsOf(m_path);
    QVERIFY(!words.isEmpty());
    const QRectF first = rotate < 0 ? words.first().second : wordRect(words, QStringLiteral("alpha"));
    const QRectF last = rotate < 0 ? first : wordRect(words, QStringLiteral("gamma"));
    QVERIFY(last.isValid());
    const QRectF line = first.united(last);
    QPointF along = rotate < 0 ? QPointF(0, 1) : last.center() - first.center();
    along = std::abs(along.x()) > std::abs(along.y()) ? QPointF(along.x() > 0 ? 1 : -1, 0)
                                                      : QPointF(0, along.y() > 0 ? 1 : -1);
    const QPointF up(along.y(), -along.x()); // a quarter turn back from the reading: the letters' up
    const double length = std::abs(along.x()) * line.width() + std::abs(along.y()) * line.height();
    const double thickness = std::abs(up.x()) * line.width() + std::abs(up.y()) * line.height();
    const QPointF start = line.center() - along * (length / 2 - 2), end = line.center() + along * (length / 2 - 2);

    ribbonprobe::click(m_w, button);
    drag({start, (start + end) / 2, end});
    QVERIFY(m_w->save());

    // The ink poppler adds runs along the line.
    const QImage plain = popplerPicture(before, m_tmp.filePath(QStringLiteral("plain%1").arg(m_n)));
    const QImage marked = popplerPicture(m_path, m_tmp.filePath(QStringLiteral("marked%1").arg(m_n)));
    QVERIFY(!plain.isNull() && plain.size() == marked.size());
    const QRect ink = changedPixels(plain, marked);
    const double inkAlong = std::abs(along.x()) * ink.width() + std::abs(along.y()) * ink.height();
    const double inkAcross = std::abs(up.x()) * ink.width() + std::abs(up.y()) * ink.height();
    const QString shown = QStringLiteral("ink %1,%2 %3x%4 on a line %5,%6 %7x%8")
                              .arg(ink.x())
                              .arg(ink.y())
                              .arg(ink.width())
                              .arg(ink.height())
                              .arg(line.x())
                              .arg(line.y())
                              .arg(line.width())
                              .arg(line.height());
    QVERIFY2(inkAlong > length * 0.8 && inkAcross < thickness + 6, qPrintable(shown));

    // The stored quadrilateral, in the page as shown: points run upper-left, upper-right,
    // lower-right, lower-left of the text as read.
    QSizeF size;
    QList<Poppler::Annotation*> annots = annotationsOf(m_path, &size);
    QCOMPARE(annots.size(), 1);
    auto* mark = dynamic_cast<Poppler::HighlightAnnotation*>(annots.first());
    QVERIFY(mark);
    const QList<Poppler::HighlightAnnotation::Quad> quads = mark->highlightQuads();
    qDeleteAll(annots);
    QCOMPARE(quads.size(), 1);
    QPointF q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = QPointF(quads.first().points[i].x() * size.width(), quads.first().points[i].y() * size.height())
               * kPtToUnit;
    const QPointF top = q[1] - q[0], rise = q[0] - q[3];
    const QString corners = QStringLiteral("quad (%1,%2) (%3,%4) (%5,%6) (%7,%8)")
                                .arg(q[0].x())
                                .arg(q[0].y())
                                .arg(q[1].x())
                                .arg(q[1].y())
                                .arg(q[2].x())
                                .arg(q[2].y())
                                .arg(q[3].x())
                                .arg(q[3].y());
    QVERIFY2(QPointF::dotProduct(top, along) > length * 0.8, qPrintable(corners + " / " + shown));
    QVERIFY2(QPointF::dotProduct(rise, up) > thickness * 0.5, qPrintable(corners + " / " + shown));
}

// ---------------------------------------------------------------- handwriting

// "手写" keeps the stroke: the saved /Ink runs through the drawn wave, not its box or chord.
void TestPdfMarkup::handwritingKeepsTheStroke()
{
    ribbonprobe::click(m_w, QStringLiteral("annot_button_wacom"));
    Points wave;
    for (int i = 0; i <= 40; ++i)
        wave << QPointF(200 + i * 8, 500 + 40 * std::sin(i * 0.4));
    drag(wave);
    QCOMPARE(m_w->getView()->tool(), 5); // the pen goes on, as the pen does
    QVERIFY(m_w->save());
    QSizeF size;
    QList<Poppler::Annotation*> annots = annotationsOf(m_path, &size);
    QCOMPARE(annots.size(), 1);
    auto* ink = dynamic_cast<Poppler::InkAnnotation*>(annots.first());
    QVERIFY(ink);
    const QList<QLinkedList<QPointF>> paths = ink->inkPaths();
    QCOMPARE(paths.size(), 1);
    QPolygonF stored;
    for (const QPointF& p : paths.first())
        stored << QPointF(p.x() * size.width(), p.y() * size.height()) * kPtToUnit;
    QVERIFY2(stored.size() >= 15, qPrintable(QString::number(stored.size())));
    // Every drawn point lies on the stored stroke (within a view pixel or two).
    for (const QPointF& p : wave) {
        double best = 1e9;
        for (int i = 1; i < stored.size(); ++i) {
            const QPointF a = stored[i - 1], ab = stored[i] - a;
            const double len2 = QPointF::dotProduct(ab, ab);
            const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / len2, 1.0) : 0.0;
            const QPointF d = p - (a + t * ab);
            best = qMin(best, std::sqrt(QPointF::dotProduct(d, d)));
        }
        QVERIFY2(best < 3, qPrintable(QStringLiteral("(%1,%2) off by %3").arg(p.x()).arg(p.y()).arg(best)));
    }
    qDeleteAll(annots);
}

// ---------------------------------------------------------------- buttons

// Whichever tool was picked before, only the active tool's button shows checked.
void TestPdfMarkup::oneButtonChecked()
{
    const QStringList tools{"annot_button_pen",        "annot_button_wacom",         "annot_button_line",
                            "annot_button_arrow",      "annot_button_polyline",      "annot_button_range",
                            "annot_button_circle",     "annot_button_polygon",       "annot_button_cloud",
                            "annot_button_free_text",  "annot_button_note_box",      "annot_button_high_light",
                            "annot_button_under_line", "annot_button_squiggly_line", "annot_button_strikeout_line",
                            "annot_button_print_mask", "annot_button_display_mask",  "annot_button_link"};
    const auto checked = [&] {
        QStringList on;
        for (const QString& id : tools + QStringList{"ribbon_button_yidong", "ribbon_button_xuanze"})
            if (ribbonprobe::isChecked(m_w, id))
                on << id;
        return on;
    };
    for (const QString& id : tools) {
        ribbonprobe::click(m_w, id);
        QCOMPARE(checked(), QStringList{id});
    }
    // A finished mark hands back the move tool.
    ribbonprobe::click(m_w, QStringLiteral("annot_button_high_light"));
    const QRectF beta = wordRect(wordsOf(m_path), QStringLiteral("beta"));
    drag({{beta.left(), beta.center().y()}, {beta.right(), beta.center().y()}});
    QCOMPARE(checked(), QStringList{"ribbon_button_yidong"});
}

QTEST_MAIN(TestPdfMarkup)
#include "tst_pdfmarkup.moc"
