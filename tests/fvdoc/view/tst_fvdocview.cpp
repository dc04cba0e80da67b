// Page view base: layout per read mode, coordinate conversions, navigation,
// text selection, tool signals, painting; and the tile cache.
#include "FVDocAnnotManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocTextManager.h"
#include "FVDocViewPageCached.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"
#include "hostilepdfs.h"
#include "handmadepdf.h"
#include "ofdbuilder.h"
#include "fixdoc/fixdocument.h"
#include "peakmemory.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFrame>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

namespace {
const double kMm = 96 / 25.4;

// Three pages of different sizes; page 1 holds two lines of text and a black box.
QByteArray threePages()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral(
                  "<ofd:TextObject ID=\"10\" Boundary=\"20 20 120 10\" Font=\"3\" Size=\"6\"><ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"g 3 7\">你好世界</ofd:TextCode></ofd:TextObject>"
                  "<ofd:TextObject ID=\"11\" Boundary=\"20 40 120 10\" Font=\"3\" Size=\"6\"><ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"g 2 7\">第二行</ofd:TextCode></ofd:TextObject>"
                  "<ofd:PathObject ID=\"12\" Boundary=\"40 100 60 40\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 0 0\"/>"
                  "<ofd:AbbreviatedData>M 0 0 L 60 0 L 60 40 L 0 40 C</ofd:AbbreviatedData></ofd:PathObject>"),
              QSizeF(210, 297));
    b.addPage(QString(), QSizeF(297, 150));
    b.addPage(QString(), QSizeF(100, 200));
    return b.build();
}

// The view with its tile edge open to the test.
class TileView : public FVDocViewScene
{
public:
    using FVDocViewScene::pageRectInViewport;
    using FVDocViewScene::setTileSize;
};

// The view, noting whether its first paint found renders already asked for.
class FirstPaintView : public FVDocViewScene {
public:
    using FVDocViewScene::setTileSize;
    bool painted = false;
    bool rendersAtFirstPaint = false;
    bool screenAtFirstPaint = false; // every tile the first paint shows rendered at the zoom of then

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!painted && getDoc()) {
            painted = true;
            rendersAtFirstPaint = renderQueue()->isBusy();
            screenAtFirstPaint = screenRendered();
        }
        FVDocViewScene::paintEvent(e);
    }
};

// Pixels of two same-sized images whose channels differ by more than antialiasing does.
int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += qAbs(qRed(p) - qRed(q)) > 48 || qAbs(qGreen(p) - qGreen(q)) > 48 || qAbs(qBlue(p) - qBlue(q)) > 48;
        }
    return n;
}

// `pages` A4 pages but for page `wide`, which lies on its side (297 x 150 mm).
QByteArray longDocumentWithOneWidePage(int pages = 150, int wide = 120)
{
    OfdBuilder b;
    for (int p = 1; p <= pages; ++p)
        b.addPage(QString(), p == wide ? QSizeF(297, 150) : QSizeF(210, 297));
    return b.build();
}

// A scanned A4 page: one JPEG of `width` pixels across (stripes and noise, so that it decodes
// as slowly as a real scan).
QByteArray scanJpeg(int width)
{
    QImage img(width, width * 297 / 210, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int v = (y / 40) % 2 ? 250 : 200;
            line[x] = qRgb(v - int(seed >> 28), v - int(seed >> 27 & 15), 255);
        }
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "JPEG", 90);
    return jpeg;
}

QByteArray scannedOfd()
{
    OfdBuilder b;
    b.addImage(5, scanJpeg(2480), QStringLiteral("JPEG"));
    b.addPage(QStringLiteral(
                  "<ofd:ImageObject ID=\"10\" Boundary=\"0 0 210 297\" CTM=\"210 0 0 297 0 0\" ResourceID=\"5\"/>"),
              QSizeF(210, 297));
    return b.build();
}

QByteArray scannedPdf()
{
    const QByteArray jpeg = scanJpeg(2480);
    const QByteArray content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                        "/Resources << /XObject << /Im0 5 0 R >> >> >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                        "<< /Type /XObject /Subtype /Image /Width 2480 /Height 3507 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8 /Filter /DCTDecode /Length "
                            + QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream"});
}

// An A4 page of 60 lines of text.
QByteArray textPdf()
{
    QByteArray content = "BT /F1 11 Tf 40 800 Td 13 TL";
    for (int i = 0; i < 60; ++i)
        content += " (Line " + QByteArray::number(i) + " of a page full of text, read at fit width.) '";
    content += " ET";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                        "/Resources << /Font << /F1 5 0 R >> >> >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// A page of Helvetica text at the given origins (PDF points, y up): one text object each, the
// text running along `run` (1 0: across, 0 -1: down the page).
struct PlacedText {
    double x, y;
    QByteArray text;
    QByteArray run = "1 0";
};

QByteArray placedTextPdf(const QList<PlacedText>& texts, double size = 10)
{
    QByteArray content;
    for (const PlacedText& t : texts) {
        const QByteArray turn = t.run == "1 0" ? "1 0 0 1" : "0 -1 1 0";
        content += "BT /F1 " + QByteArray::number(size) + " Tf " + turn + " " + QByteArray::number(t.x) + " "
                   + QByteArray::number(t.y) + " Tm (" + t.text + ") Tj ET\n";
    }
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                        "/Resources << /Font << /F1 5 0 R >> >> >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

const char* const kWords[] = {"alpha",  "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa",
                              "lambda", "mu",   "nu",    "xi",    "omicron", "pi",   "rho", "sigma", "tau",  "upsilon"};

// Line `i` of column `tag`, as the page of columns writes it.
QByteArray columnLine(const char* tag, int i)
{
    return tag + QByteArray::number(i) + ' ' + kWords[i % 20] + ' ' + kWords[(i + 3) % 20] + ' ' + kWords[(i + 7) % 20];
}

// A paper's page: a title across it, then two columns of 20 lines (13 pt apart) whose lines
// stand at the same heights.
QList<PlacedText> twoColumns()
{
    QList<PlacedText> t{{150, 790, "A Title Across The Page"}};
    for (const char* tag : {"L", "R"})
        for (int i = 0; i < 20; ++i)
            t << PlacedText{*tag == 'L' ? 56.0 : 316.0, 740.0 - 13 * i, columnLine(tag, i)};
    return t;
}

// A table of four rows, each cell its own text object, the widest cells less than a space
// apart from the next column.
QList<PlacedText> table()
{
    const char* cells[] = {"Mode",    "Normal", "HardLight", "SoftLight",  "Multiply",  "Screen",
                           "Overlay", "Darken", "Lighten",   "ColorDodge", "ColorBurn", "Difference"};
    QList<PlacedText> t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            t << PlacedText{72.0 + 58 * c, 700.0 - 20 * r, cells[r * 3 + c]};
    return t;
}

// A table as office programs set it: a heading, then three rows of three cells whose rows sit
// as close as a paragraph's lines, so that each column's cells stack like a paragraph.
QList<PlacedText> denseTable()
{
    QList<PlacedText> t{{72, 716, "Second heading"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t << PlacedText{72.0 + 144 * c, 700.0 - 13 * r,
                            'R' + QByteArray::number(r + 1) + 'C' + QByteArray::number(c + 1)};
    return t;
}

// Two blocks of three vertical lines read top to bottom, columns right to left: one at the top
// of the page, one below it at the same place across.
QList<PlacedText> verticalBlocks()
{
    QList<PlacedText> t;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 3; ++i)
            t << PlacedText{300.0 - 14 * i, b ? 400.0 : 780.0,
                            "V" + QByteArray::number(b) + QByteArray::number(i) + ' ' + kWords[i] + ' ' + kWords[i + 5],
                            "0 -1"};
    return t;
}

// The words pdftotext reads off `pdf`, in its own reading order or, with `layout`, as the page
// lays them out (rows of a table across); empty when it cannot be run.
QStringList pdftotextWords(const QByteArray& pdf, bool layout)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("page.pdf")));
    if (tool.isEmpty() || !dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    QProcess p;
    QStringList args{f.fileName(), QStringLiteral("-")};
    if (layout)
        args.prepend(QStringLiteral("-layout"));
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool near(const QPointF& a, const QPointF& b, double tol = 1.0)
{
    return qAbs(a.x() - b.x()) <= tol && qAbs(a.y() - b.y()) <= tol;
}
} // namespace

class TestFVDocView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutAndConversions_data();
    void layoutAndConversions();
    void gotoPageClamps_data();
    void gotoPageClamps();
    void gotoPagePutsPointAtTopLeft();
    void goToActionMovesAndZooms();
    void openActionToDeletedPageOpensAtFirstPage();
    void textSelectionAndCopy();
    void columnsAndCellsCopyApart_data();
    void columnsAndCellsCopyApart();
    void spaceDrawnApartCopiesBetweenWords();
    void symbolFontBulletsCopyAndFind_data();
    void symbolFontBulletsCopyAndFind();
    void toolSignals_data();
    void toolSignals();
    void firstScreenPaints_data();
    void firstScreenPaints();
    void tileCache();
    void tileCacheBoundFollowsView();
    void tileCacheHoldsAFewScreens();
    void pagedPastTilesAreLetGo();
    void pageDownFindsTheScreenRendered_data();
    void pageDownFindsTheScreenRendered();
    void pageDownFrameStartsNoRender_data();
    void pageDownFrameStartsNoRender();
    void zoomStepPaintsItsFinalFrameOnce_data();
    void zoomStepPaintsItsFinalFrameOnce();
    void largeTilesDrawTheSame_data();
    void largeTilesDrawTheSame();
    void uncoveredPartShowsTheRenderedPage_data();
    void uncoveredPartShowsTheRenderedPage();
    void refusedPageSaysWhy_data();
    void refusedPageSaysWhy();
    void damagedContentSaysSo_data();
    void damagedContentSaysSo();
    void fitWidthLeavesNoSidewaysScroll_data();
    void fitWidthLeavesNoSidewaysScroll();
    void fitShowsTheFittedPageWhole_data();
    void fitShowsTheFittedPageWhole();
    void longDocumentLearnsLaterSizes_data();
    void longDocumentLearnsLaterSizes();
    void longDocumentSizesReadOffTheWindowThread();
    void earlyRenderWaitsForTheExposedWindow_data();
    void earlyRenderWaitsForTheExposedWindow();
    void sparseTablePagesRender();
    void rebuiltTablePagesReadAtOnce_data();
    void rebuiltTablePagesReadAtOnce();
    void earlyTilesFollowTheWindowManagersSize_data();
    void earlyTilesFollowTheWindowManagersSize();

private:
    void sendMouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons);
    FVDocument* m_doc = nullptr;
    FVDocViewScene* m_view = nullptr;
    // `pages` blank A4 pages loaded into *doc.
    void loadBlankPages(FVDocument* doc, int pages);
    // Twelve blank A4 pages shown at `scale`, with the first screen rendered.
    void showLongDocument(FVDocument* doc, float scale);
};

void TestFVDocView::init()
{
    m_doc = new FVDocument;
    QString error;
    QVERIFY2(m_doc->loadData(threePages(), QStringLiteral("three.ofd"), &error), qPrintable(error));
    m_view = new FVDocViewScene;
    m_view->resize(800, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->loadDoc(m_doc);
    m_view->initFinished();
}

void TestFVDocView::cleanup()
{
    delete m_view;
    m_view = nullptr;
    delete m_doc;
    m_doc = nullptr;
}

void TestFVDocView::sendMouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, m_view->viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &e);
}

void TestFVDocView::layoutAndConversions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("rotation");
    for (int mode = 0; mode <= 5; ++mode)
        for (float scale : {0.1f, 1.0f, 4.0f})
            for (int rotation : {0, 90, 180, 270})
                QTest::addRow("mode %d zoom %g rot %d", mode, double(scale), rotation) << mode << scale << rotation;
}

void TestFVDocView::layoutAndConversions()
{
    QFETCH(int, mode);
    QFETCH(float, scale);
    QFETCH(int, rotation);
    m_view->changeReadMode(mode);
    m_doc->setScale(scale);
    m_doc->setRotate(rotation);
    QCOMPARE(m_view->readMode(), mode);
    const QRect vpRect = m_view->viewport()->rect();
    for (int page = 1; page <= 3; ++page) {
        m_view->gotoPage(page, QPoint(0, 0));
        QCOMPARE(m_view->curPageNo(), page);
        QSizeF unit = m_doc->getPageSizeF(page);
        QVERIFY(unit.isValid());
        QSizeF shown = unit * scale;
        if (rotation % 180)
            shown.transpose();
        const QRect area = m_view->getPageArea(page);
        QVERIFY(qAbs(area.width() - shown.width()) <= 1 && qAbs(area.height() - shown.height()) <= 1);
        const QPoint scroll(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
        const QRect inViewport = area.translated(-scroll).intersected(vpRect);
        QVERIFY2(!inViewport.isEmpty(), "the page is in view after gotoPage");
        QCOMPARE(m_view->getPageNoByPos(inViewport.center()), page);

        // The page's unit origin lies at the corner the clockwise turn takes it to.
        const QPointF origin = m_view->physicalPagePosToviewPagePos(page, QPointF(0, 0));
        const QPointF expected = rotation == 0 ? QPointF(0, 0)
                                 : rotation == 90 ? QPointF(area.width(), 0)
                                 : rotation == 180 ? QPointF(area.width(), area.height())
                                                   : QPointF(0, area.height());
        QVERIFY2(near(origin, expected), qPrintable(QStringLiteral("%1,%2").arg(origin.x()).arg(origin.y())));

        // Round trips: viewport -> page units -> viewport, and view -> page units -> view.
        for (const QPointF& f : {QPointF(0.5, 0.5), QPointF(0.1, 0.8), QPointF(0.97, 0.03)}) {
            const QPointF vp = QPointF(inViewport.topLeft()) + QPointF(inViewport.width() * f.x(), inViewport.height() * f.y());
            const QPointF u = m_view->clientViewPosTophysicalPagePos(page, vp);
            QVERIFY(u.x() >= -1 && u.y() >= -1 && u.x() <= unit.width() + 1 && u.y() <= unit.height() + 1);
            QVERIFY(near(m_view->physicalPagePosToclientViewPos(page, u), vp));
            const QPointF v = vp + QPointF(scroll) - QPointF(area.topLeft());
            const QPointF u2 = m_view->viewPagePosTophysicalPagePos(page, v);
            QVERIFY(near(u2, u, 1.0 / scale));
            QVERIFY(near(m_view->physicalPagePosToviewPagePos(page, u2), v));
        }
    }
    // Off the pages: the margin just above page 1 after going to it.
    m_view->gotoPage(1, QPoint(-1, -1));
    const QRect first = m_view->getPageArea(1).translated(-m_view->horizontalScrollBar()->value(),
                                                          -m_view->verticalScrollBar()->value());
    const QPoint above(first.center().x(), first.top() - 4);
    if (vpRect.contains(above))
        QCOMPARE(m_view->getPageNoByPos(above), 0);
    QCOMPARE(m_view->getPageNoByPos(QPoint(-50, -50)), 0);
}

void TestFVDocView::gotoPageClamps_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("expected");
    for (int mode : {0, 1, 3})
        for (auto pair : {qMakePair(0, 1), qMakePair(-5, 1), qMakePair(4, 3), qMakePair(1000, 3), qMakePair(2, 2)})
            QTest::addRow("mode %d page %d", mode, pair.first) << mode << pair.first << pair.second;
}

void TestFVDocView::gotoPageClamps()
{
    QFETCH(int, mode);
    QFETCH(int, asked);
    QFETCH(int, expected);
    m_view->changeReadMode(mode);
    m_view->gotoPage(expected == 1 ? 2 : 1, QPoint(-1, -1));
    QSignalSpy spy(m_view, qOverload<int>(&FVDocViewScene::currentPageChanged));
    m_view->gotoPage(asked, QPoint(-1, -1));
    QCOMPARE(m_view->curPageNo(), expected);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), expected);
    QVERIFY(!m_view->displayArea(expected).isEmpty());
}

void TestFVDocView::gotoPagePutsPointAtTopLeft()
{
    m_doc->setScale(4.0f);
    const QPoint pos(120, 300);
    m_view->gotoPage(2, pos);
    const QRect area = m_view->getPageArea(2);
    QCOMPARE(m_view->horizontalScrollBar()->value(), area.left() + pos.x());
    QCOMPARE(m_view->verticalScrollBar()->value(), area.top() + pos.y());
    QCOMPARE(m_view->displayArea(2).topLeft(), pos);
    // A position stored in page units comes back to the same view after a zoom change.
    const QPointF unit = m_view->viewPagePosTophysicalPagePos(2, QPointF(pos));
    m_doc->setScale(2.0f);
    m_doc->setScale(4.0f);
    m_view->gotoPage(2, m_view->physicalPagePosToviewPagePos(2, unit).toPoint());
    QCOMPARE(m_view->displayArea(2).topLeft(), pos);
}

void TestFVDocView::goToActionMovesAndZooms()
{
    m_view->changeReadMode(1);
    m_doc->setScale(1.0f);
    FVDocActionManager::ActionInfo a;
    a.type = FVDocActionManager::GotoPage;
    a.page = 3;
    a.pos = QPointF(20, 40);
    a.zoom = 2.0f;
    m_view->doAction(a);
    QCOMPARE(m_view->curPageNo(), 3);
    QCOMPARE(m_doc->getScale(), 2.0f);
    const QPointF back = m_view->viewPagePosTophysicalPagePos(3, QPointF(m_view->displayArea(3).topLeft()));
    // The page fits across the viewport, so only the vertical position can follow the action.
    QVERIFY2(qAbs(back.y() - 40) <= 1, qPrintable(QString::number(back.y())));
    // A link the desktop must not run changes nothing in the view, and the reader is told.
    FVDocActionManager::ActionInfo link;
    link.type = FVDocActionManager::Uri;
    link.uri = QStringLiteral("file:///bin/sh");
    const int boxes = FVTestSeams::messageBoxes().size();
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    m_view->doAction(link);
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("无法打开链接：file:///bin/sh"));
    QCOMPARE(m_view->curPageNo(), 3);
    m_doc->setScale(1.0f);
}

// The page the document opened at is deleted: the saved file names it nowhere and opens, in a
// view, at its first page as a document without an open action does.
void TestFVDocView::openActionToDeletedPageOpensAtFirstPage()
{
    OfdBuilder b;
    b.addPage(QString());
    b.addPage(QString());
    const int third = b.addPage(QString());
    b.addDocumentXml(QStringLiteral("<ofd:Actions><ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" "
                                    "PageID=\"%1\" Left=\"0\" Top=\"0\"/></ofd:Goto></ofd:Action></ofd:Actions>")
                         .arg(third));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open.ofd"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
    }
    {
        FVDocument doc;
        QString error;
        QVERIFY2(doc.loadFile(path, &error), qPrintable(error));
        QCOMPARE(doc.engine()->documentActions().size(), 1);
        QVERIFY2(doc.deletePage(3), qPrintable(doc.lastError()));
        QVERIFY2(doc.save(), qPrintable(doc.lastError()));
    }
    FVDocument again;
    QString error;
    QVERIFY2(again.loadFile(path, &error), qPrintable(error));
    QCOMPARE(again.getPageCount(), 2);
    QVERIFY(again.engine()->documentActions().isEmpty());
    FVDocViewScene view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&again);
    view.initFinished();
    QCOMPARE(view.curPageNo(), 1);
    view.gotoPage(2, QPoint(-1, -1));
    QCOMPARE(view.curPageNo(), 2);
}

void TestFVDocView::textSelectionAndCopy()
{
    m_doc->setScale(1.0f);
    m_view->setTool(3);
    m_view->gotoPage(1, QPoint(0, 0));
    // Drag along the first line only.
    const QPoint from = m_view->physicalPagePosToclientViewPos(1, QPointF(19 * kMm, 24 * kMm)).toPoint();
    const QPoint to = m_view->physicalPagePosToclientViewPos(1, QPointF(60 * kMm, 24 * kMm)).toPoint();
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_view->selectedText(), QStringLiteral("你好世界"));
    QApplication::clipboard()->clear();
    m_view->copyShortCut();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("你好世界"));

    // The whole page, from a point before the text to one after it.
    m_view->selectText(1, QPointF(0, 0), 1, QPointF(200 * kMm, 280 * kMm));
    QCOMPARE(m_view->selectedText(), QStringLiteral("你好世界\n第二行"));
    // Selecting backwards gives the same text; a click clears it.
    m_view->selectText(1, QPointF(200 * kMm, 280 * kMm), 1, QPointF(0, 0));
    QCOMPARE(m_view->selectedText(), QStringLiteral("你好世界\n第二行"));
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    QVERIFY(m_view->selectedText().isEmpty());
    // A page without text copies nothing.
    m_view->selectText(2, QPointF(0, 0), 2, QPointF(100, 100));
    QVERIFY(m_view->selectedText().isEmpty());
}

void TestFVDocView::columnsAndCellsCopyApart_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("asOfd");
    QTest::addColumn<QPointF>("from"); // PDF points from the page's top left
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<bool>("columnsDown"); // the whole page goes from its top right to its bottom left
    QTest::addColumn<bool>("rows");        // a table: the page reads row by row, as pdftotext -layout sets it
    QStringList left;
    for (int i = 0; i < 20; ++i)
        left << QString::fromLatin1(columnLine("L", i));
    const struct {
        const char* name;
        QByteArray pdf;
        QPointF from, to;
        QString dragged;
        bool columnsDown;
        bool rows;
    } pages[] = {
        // Down the left column, from its first line's start to its last line's end.
        {"two columns", placedTextPdf(twoColumns()), QPointF(52, 94), QPointF(200, 349), left.join(QLatin1Char('\n')),
         false, false},
        // Along the first row, from its first cell to its last.
        {"table", placedTextPdf(table()), QPointF(70, 138), QPointF(300, 138), QStringLiteral("Mode Normal HardLight"),
         false, true},
        {"close rows table", placedTextPdf(denseTable()), QPointF(70, 138), QPointF(420, 138),
         QStringLiteral("R1C1 R1C2 R1C3"), false, true},
        {"vertical text", placedTextPdf(verticalBlocks()), QPointF(303, 55), QPointF(275, 200),
         QStringLiteral("V00 alpha zeta\nV01 beta eta\nV02 gamma theta"), true, false},
    };
    for (const auto& p : pages)
        for (bool ofd : {false, true})
            QTest::addRow("%s %s", p.name, ofd ? "OFD" : "PDF")
                << p.pdf << ofd << p.from << p.to << p.dragged << p.columnsDown << p.rows;
}

// A drag inside one column copies that column's lines only, a drag along a table's row that row
// in one line; the whole page copies the words pdftotext reads, in its order (columns down, a
// table's rows across), table cells apart; the page converted to OFD reads the same.
void TestFVDocView::columnsAndCellsCopyApart()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, asOfd);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QString, dragged);
    QFETCH(bool, columnsDown);
    QFETCH(bool, rows);
    QByteArray data = pdf;
    if (asOfd) {
        QString error;
        std::unique_ptr<fixdoc::Document> src = fixdoc::Document::openData(pdf, QStringLiteral("page.pdf"), &error);
        QVERIFY2(src, qPrintable(error));
        std::unique_ptr<fixdoc::Document> ofd = fixdoc::Document::convertToOfd(*src, {1}, {}, nullptr, &error);
        QVERIFY2(ofd, qPrintable(error));
        data = ofd->content(&error);
        QVERIFY2(!data.isEmpty(), qPrintable(error));
    }
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(data, asOfd ? QStringLiteral("page.ofd") : QStringLiteral("page.pdf"), &error),
             qPrintable(error));
    m_view->resize(900, 1300);
    m_view->loadDoc(&doc);
    m_view->initFinished();
    doc.setScale(1.0f);
    m_view->setTool(3);
    m_view->gotoPage(1, QPoint(0, 0));
    const double ptToUnit = 96.0 / 72.0;
    const QPoint a = m_view->physicalPagePosToclientViewPos(1, from * ptToUnit).toPoint();
    const QPoint b = m_view->physicalPagePosToclientViewPos(1, to * ptToUnit).toPoint();
    QVERIFY(m_view->viewport()->rect().contains(a) && m_view->viewport()->rect().contains(b));
    sendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    QApplication::clipboard()->clear();
    QTest::keySequence(m_view, QKeySequence::Copy);
    const QString draggedCopy = QApplication::clipboard()->text();

    const QPointF first = columnsDown ? QPointF(595, 0) : QPointF(0, 0);
    m_view->selectText(1, first * ptToUnit, 1, (QPointF(595, 842) - first) * ptToUnit);
    QApplication::clipboard()->clear();
    QTest::keySequence(m_view, QKeySequence::Copy);
    const QString pageCopy = QApplication::clipboard()->text();

    // The same drag with the highlighter marks those lines only: all within the dragged area, one
    // quadrilateral each where the file keeps them (PDF).
    const int before = doc.engine()->annotations(1).size();
    m_view->setTool(7);
    sendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    const QList<fixdoc::Annotation> marks = doc.engine()->annotations(1);
    m_view->loadDoc(nullptr);
    QCOMPARE(marks.size(), before + 1);
    const QRectF area = QRectF(from * ptToUnit, to * ptToUnit).normalized().adjusted(-14, -14, 14, 14);
    QVERIFY2(area.contains(marks.last().boundary), qPrintable(QStringLiteral("the mark spans %1 to %2")
                                                                  .arg(marks.last().boundary.left())
                                                                  .arg(marks.last().boundary.right())));
    if (!asOfd)
        QCOMPARE(marks.last().quads.size(), dragged.count(QLatin1Char('\n')) + 1);
    for (const QPolygonF& q : marks.last().quads)
        QVERIFY2(area.contains(q.boundingRect()), qPrintable(QStringLiteral("a mark at %1,%2 outside the drag")
                                                                 .arg(q.boundingRect().x())
                                                                 .arg(q.boundingRect().y())));

    QCOMPARE(draggedCopy, dragged);
    const QStringList reference = pdftotextWords(pdf, rows);
    if (reference.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QCOMPARE(pageCopy.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts), reference);
}

// White space an office program draws as an object of its own, before the words it parts,
// copies between those words, not before the line.
void TestFVDocView::spaceDrawnApartCopiesBetweenWords()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addFont(4, QStringLiteral("Times New Roman"));
    b.addPage(
        QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"32 20 3 10\" Font=\"4\" Size=\"6\"><ofd:TextCode X=\"0\" "
                       "Y=\"6\"> </ofd:TextCode></ofd:TextObject>"
                       "<ofd:TextObject ID=\"11\" Boundary=\"20 20 12 10\" Font=\"3\" Size=\"6\"><ofd:TextCode X=\"0\" "
                       "Y=\"6\" DeltaX=\"6\">页眉</ofd:TextCode></ofd:TextObject>"
                       "<ofd:TextObject ID=\"12\" Boundary=\"33.5 20 60 10\" Font=\"4\" Size=\"6\"><ofd:TextCode "
                       "X=\"0\" Y=\"6\">Header</ofd:TextCode></ofd:TextObject>"),
        QSizeF(210, 297));
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(b.build(), QStringLiteral("header.ofd"), &error), qPrintable(error));
    m_view->loadDoc(&doc);
    m_view->initFinished();
    doc.setScale(1.0f);
    m_view->selectText(1, QPointF(0, 0), 1, QPointF(200 * kMm, 280 * kMm));
    QApplication::clipboard()->clear();
    m_view->copyShortCut();
    const QString clip = QApplication::clipboard()->text();
    m_view->loadDoc(nullptr);
    QCOMPARE(clip, QStringLiteral("页眉 Header"));
}

void TestFVDocView::symbolFontBulletsCopyAndFind_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("bullet"); // as Word writes it: the font's own code at U+F0xx
    QTest::addColumn<QString>("copied");
    QTest::newRow("Symbol") << QStringLiteral("Symbol") << QStringLiteral("\uF0B7\uF020") << QStringLiteral("• 第一条");
    QTest::newRow("Wingdings square") << QStringLiteral("Wingdings") << QStringLiteral("\uF0A7")
                                      << QStringLiteral("▪第一条");
    QTest::newRow("Wingdings arrow") << QStringLiteral("Wingdings") << QStringLiteral("\uF0D8")
                                     << QStringLiteral("➢第一条");
}

// A bulleted list item dragged over and copied, and found, gives the bullet that shows.
void TestFVDocView::symbolFontBulletsCopyAndFind()
{
    QFETCH(QString, font);
    QFETCH(QString, bullet);
    QFETCH(QString, copied);
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addFont(4, font);
    b.addPage(
        QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"20 20 10 10\" Font=\"4\" Size=\"6\"><ofd:TextCode X=\"0\" "
                       "Y=\"6\" DeltaX=\"3\">%1</ofd:TextCode></ofd:TextObject>"
                       "<ofd:TextObject ID=\"11\" Boundary=\"30 20 100 10\" Font=\"3\" Size=\"6\"><ofd:TextCode "
                       "X=\"0\" Y=\"6\" DeltaX=\"g 2 7\">第一条</ofd:TextCode></ofd:TextObject>")
            .arg(bullet),
        QSizeF(210, 297));
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(b.build(), QStringLiteral("list.ofd"), &error), qPrintable(error));
    m_view->loadDoc(&doc);
    m_view->initFinished();
    doc.setScale(1.0f);
    m_view->setTool(3);
    m_view->gotoPage(1, QPoint(0, 0));
    const QPoint from = m_view->physicalPagePosToclientViewPos(1, QPointF(19 * kMm, 24 * kMm)).toPoint();
    const QPoint to = m_view->physicalPagePosToclientViewPos(1, QPointF(60 * kMm, 24 * kMm)).toPoint();
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::clipboard()->clear();
    m_view->copyShortCut();
    const QString clip = QApplication::clipboard()->text();
    int hits = 0;
    for (FVTextInfo* h : doc.getTextManager()->searchDoc(copied.left(1), 0, 0)) {
        ++hits;
        FVDocTextManager::freeChain(h);
    }
    m_view->loadDoc(nullptr);
    QCOMPARE(clip, copied);
    QCOMPARE(hits, 1);
}

void TestFVDocView::toolSignals_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("annotType");
    QTest::addColumn<QString>("gesture");   // click, drag, right
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("seal placed") << 4 << 0 << "click" << QByteArray(SIGNAL(SignFinished())) << true;
    QTest::newRow("seal given up") << 4 << 0 << "right" << QByteArray(SIGNAL(SignFinished())) << true;
    QTest::newRow("cross-page seal given up") << 6 << 0 << "right" << QByteArray(SIGNAL(SignFinished())) << true;
    QTest::newRow("link area") << 5 << int(ANNOT_LINK) << "drag" << QByteArray(SIGNAL(addLinkAnnot(QVector<QPoint>, int))) << true;
    QTest::newRow("link is no annotation") << 5 << int(ANNOT_LINK) << "drag" << QByteArray(SIGNAL(annotFinished())) << false;
    QTest::newRow("rectangle annotation") << 5 << int(ANNOT_RANGE) << "drag" << QByteArray(SIGNAL(annotFinished())) << true;
    QTest::newRow("image placed") << 37 << 0 << "click" << QByteArray(SIGNAL(objectFinished())) << true;
    QTest::newRow("page menu") << 0 << 0 << "right" << QByteArray(SIGNAL(contextMenu())) << true;
    QTest::newRow("pan click emits nothing") << 0 << 0 << "click" << QByteArray(SIGNAL(contextMenu())) << false;
}

void TestFVDocView::toolSignals()
{
    QFETCH(int, tool);
    QFETCH(int, annotType);
    QFETCH(QString, gesture);
    QFETCH(QByteArray, signal);
    QFETCH(bool, emitted);
    stAnnotation pen;
    pen.type = annotType;
    m_doc->getAnnotManager()->setAnnotationArg(&pen);
    m_view->setSimpleSign(new stSignature);
    m_view->setImageObjectPath(QStringLiteral("/nonexistent.png"));
    m_view->setTool(tool);
    QCOMPARE(m_view->tool(), tool);
    m_view->gotoPage(1, QPoint(0, 0));
    const QRect page = m_view->getPageArea(1).translated(-m_view->horizontalScrollBar()->value(),
                                                         -m_view->verticalScrollBar()->value())
                           .intersected(m_view->viewport()->rect());
    const QPoint a = page.topLeft() + QPoint(40, 40), b = a + QPoint(80, 60);
    QSignalSpy spy(m_view, signal.constData());
    QSignalSpy links(m_view, SIGNAL(addLinkAnnot(QVector<QPoint>, int)));
    if (gesture == QLatin1String("right")) {
        sendMouse(QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
        sendMouse(QEvent::MouseButtonRelease, a, Qt::RightButton, Qt::NoButton);
    } else {
        sendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        const QPoint end = gesture == QLatin1String("drag") ? b : a;
        sendMouse(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }
    QCOMPARE(spy.size(), emitted ? 1 : 0);
    if (!links.isEmpty()) {
        QCOMPARE(links.first().at(1).toInt(), 1);
        const QVector<QPoint> pts = links.first().at(0).value<QVector<QPoint>>();
        QCOMPARE(pts.size(), 4);
        // Page units of the drawn rectangle.
        QVERIFY(near(pts[0], m_view->clientViewPosTophysicalPagePos(1, a), 1.5));
        QVERIFY(near(pts[2], m_view->clientViewPosTophysicalPagePos(1, b), 1.5));
    }
    m_doc->getAnnotManager()->setAnnotationArg(nullptr);
}

void TestFVDocView::firstScreenPaints_data()
{
    QTest::addColumn<int>("rotation");
    QTest::newRow("upright") << 0;
    QTest::newRow("turned") << 90;
}

void TestFVDocView::firstScreenPaints()
{
    QFETCH(int, rotation);
    m_doc->setRotate(rotation);
    m_doc->setScale(1.0f);
    m_view->gotoPage(1, m_view->physicalPagePosToviewPagePos(1, QPointF(30 * kMm, 90 * kMm)).toPoint());
    QTRY_VERIFY(!m_view->isRendering());
    const QImage shot = m_view->viewport()->grab().toImage();
    // The black box of the content, a white part of the page and the grey around it.
    const QPoint box = m_view->physicalPagePosToclientViewPos(1, QPointF(70 * kMm, 120 * kMm)).toPoint();
    QVERIFY(shot.rect().contains(box));
    QVERIFY2(qGray(shot.pixel(box)) < 40, qPrintable(QColor(shot.pixel(box)).name()));
    const QPoint blank = m_view->physicalPagePosToclientViewPos(1, QPointF(150 * kMm, 200 * kMm)).toPoint();
    if (shot.rect().contains(blank))
        QCOMPARE(QColor(shot.pixel(blank)), QColor(Qt::white));
    m_view->gotoPage(1, QPoint(-1, -1));
    QTRY_VERIFY(!m_view->isRendering());
    const QImage top = m_view->viewport()->grab().toImage();
    const QRect area = m_view->getPageArea(1).translated(-m_view->horizontalScrollBar()->value(),
                                                         -m_view->verticalScrollBar()->value());
    const QPoint grey(area.center().x(), area.top() - 5);
    QVERIFY(top.rect().contains(grey));
    QCOMPARE(QColor(top.pixel(grey)), QColor(128, 128, 128));
}

void TestFVDocView::tileCache()
{
    FVDocViewPageCached cache;
    auto pix = [](int w, QColor c) {
        auto* p = new QPixmap(w, w);
        p->fill(c);
        return p;
    };
    cache.insertPagePixmap(1, 0, 1.0f, 0.0f, QRectF(0, 0, 100, 100), pix(100, Qt::red));
    cache.insertPagePixmap(1, 1, 1.0f, 0.0f, QRectF(100, 0, 100, 100), pix(100, Qt::red));
    cache.insertPagePixmap(2, 0, 1.0f, 0.0f, QRectF(0, 0, 100, 100), pix(100, Qt::red));
    QVERIFY(cache.hasPageBlockPixmap(1, 1));
    QVERIFY(!cache.hasPageBlockPixmap(3, 0));
    QVERIFY(!cache.pageBlockPixmap(3, 0));
    // Replacing a block keeps one entry with the new picture.
    cache.insertPagePixmap(1, 0, 2.0f, 0.0f, QRectF(0, 0, 50, 50), pix(100, Qt::blue));
    QScopedPointer<QPixmap> copy(cache.pageBlockPixmap(1, 0));
    QVERIFY(copy);
    QCOMPARE(copy->toImage().pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(cache.block(1, 0)->scale, 2.0f);
    QCOMPARE(cache.count(), 3);
    cache.removePagePixmap(1);
    QVERIFY(!cache.hasPageBlockPixmap(1, 0) && !cache.hasPageBlockPixmap(1, 1));
    QVERIFY(cache.hasPageBlockPixmap(2, 0));
    cache.clearAllPageBlockPixmap();
    QCOMPARE(cache.count(), 0);
    QCOMPARE(cache.bytes(), qint64(0));
    // The memory bound drops the least recently used blocks.
    const qint64 one = 100 * 100 * (QPixmap(1, 1).depth() / 8);
    cache.setMaxBytes(one * 2);
    cache.insertPagePixmap(1, 0, 1, 0, QRectF(), pix(100, Qt::red));
    cache.insertPagePixmap(1, 1, 1, 0, QRectF(), pix(100, Qt::red));
    QVERIFY(cache.block(1, 0));   // used: block 1 is now the oldest
    cache.insertPagePixmap(1, 2, 1, 0, QRectF(), pix(100, Qt::red));
    QVERIFY(cache.hasPageBlockPixmap(1, 0));
    QVERIFY(!cache.hasPageBlockPixmap(1, 1));
    QVERIFY(cache.hasPageBlockPixmap(1, 2));
    QVERIFY(cache.bytes() <= one * 2);
}

// Paging through a long document keeps the rendered tiles of a few screens, not of every
// page passed (a small view: the floor of 32 MB holds).
void TestFVDocView::tileCacheBoundFollowsView()
{
    FVDocument doc;
    loadBlankPages(&doc, 24);
    if (QTest::currentTestFailed())
        return;
    m_view->resize(600, 560);
    m_view->loadDoc(&doc);
    doc.setScale(1.5f);
    auto* cache = m_view->findChild<FVDocViewPageCached*>();
    QVERIFY(cache);
    qint64 rendered = 0;
    for (int page = 1; page <= doc.getPageCount(); ++page) {
        m_view->gotoPage(page);
        QTRY_VERIFY(!m_view->isRendering());
        rendered = qMax(rendered, cache->bytes());
    }
    QVERIFY2(cache->bytes() <= qint64(32) << 20, qPrintable(QString::number(cache->bytes())));
    QVERIFY(rendered > 0);
    m_view->loadDoc(nullptr);
}

// A large view paged through a long document keeps the tiles of the screens around the one
// shown, not a dozen screens' worth.
void TestFVDocView::tileCacheHoldsAFewScreens()
{
    FVDocument doc;
    loadBlankPages(&doc, 24);
    if (QTest::currentTestFailed())
        return;
    m_view->resize(1400, 900);
    m_view->loadDoc(&doc);
    doc.setScale(2.0f);
    auto* cache = m_view->findChild<FVDocViewPageCached*>();
    QVERIFY(cache);
    for (int page = 1; page <= doc.getPageCount(); page += 2) {
        m_view->gotoPage(page);
        QTRY_VERIFY(!m_view->isRendering());
    }
    const QSize vp = m_view->viewport()->size() * m_view->devicePixelRatioF();
    const qint64 screen = qint64(vp.width()) * vp.height() * 4;
    QVERIFY2(cache->bytes() <= 8 * screen,
             qPrintable(QStringLiteral("%1 MB kept, a screen is %2 MB").arg(cache->bytes() >> 20).arg(screen >> 20)));
    m_view->loadDoc(nullptr);
}

// A reader who pages down and stops keeps the tiles of the screen shown and of the next one;
// those of the screens paged past go once nothing is left to render.
void TestFVDocView::pagedPastTilesAreLetGo()
{
    FVDocument doc;
    loadBlankPages(&doc, 12);
    if (QTest::currentTestFailed())
        return;
    TileView view;
    const QSize T(512, 512);
    view.setTileSize(T * view.devicePixelRatioF());
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    doc.setScale(1.0f);
    QTRY_VERIFY(!view.isRendering());
    auto* cache = view.findChild<FVDocViewPageCached*>();
    QVERIFY(cache);
    for (int turn = 0; turn < 10; ++turn) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        view.viewport()->repaint();
        QTRY_VERIFY(!view.isRendering());
    }
    // Tiles stored that touch neither the screen shown nor the one a page down shows.
    const QRect keep = view.viewport()->rect().adjusted(0, 0, 0, view.verticalScrollBar()->pageStep());
    auto away = [&] {
        int n = 0;
        for (int page : cache->pages()) {
            const QRect pr = view.pageRectInViewport(page);
            const int cols = (pr.width() + T.width() - 1) / T.width();
            for (int b : cache->pageBlocks(page))
                n += !QRect(pr.topLeft() + QPoint(b % cols * T.width(), b / cols * T.height()), T).intersects(keep);
        }
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(away(), 0, 30000);
    // The screen shown stays drawn.
    QVERIFY(!view.isRendering());
    view.loadDoc(nullptr);
}

// A PDF whose cross-reference table claims 600,000 objects (24 MB in poppler): the view renders
// its pages without a copy of that table for each page in flight.
void TestFVDocView::sparseTablePagesRender()
{
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(hostile::sparseTablePdf(8, 600000), QStringLiteral("sparse.pdf"), &error), qPrintable(error));
    const qint64 before = fvPeakResidentFromNowKb();
    m_view->loadDoc(&doc);
    m_view->initFinished();
    doc.setScale(0.5f);
    QTRY_VERIFY(!m_view->isRendering());
    const qint64 grew = fvPeakResidentKb() - before;
    // The pages shown are drawn: their black text is on screen.
    const QImage shot = m_view->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 64;
    m_view->loadDoc(nullptr);
    QVERIFY(dark > 0);
    QVERIFY2(before > 0 && grew < 12 * 1024, qPrintable(QStringLiteral("peak grew %1 kB").arg(grew)));
}

void TestFVDocView::rebuiltTablePagesReadAtOnce_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("object missing") << false;
    QTest::newRow("object moved") << true;
}

// A PDF whose cross-reference table poppler rebuilds at the first page read, on whichever
// thread reads first: the view's renders and a search read its pages at once, and each page
// shows and gives its own text.
void TestFVDocView::rebuiltTablePagesReadAtOnce()
{
    QFETCH(bool, moved);
    const int pages = 24;
    const QByteArray pdf = hostile::rebuiltTablePdf(pages, 40000, moved);
    // A document's table is rebuilt once: a few documents make an overlap with the other reads sure.
    for (int round = 0; round < 4; ++round) {
        FVDocument doc;
        QString error;
        QVERIFY2(doc.loadData(pdf, QStringLiteral("rebuilt.pdf"), &error), qPrintable(error));
        m_view->loadDoc(&doc);
        m_view->initFinished();
        doc.setScale(0.3f);
        QCoreApplication::processEvents();
        const auto found = [&doc](const QString& text) {
            QList<int> onPages;
            for (FVTextInfo* h : doc.getTextManager()->searchDoc(text, 0, 0)) {
                onPages << int(h->pageNo);
                FVDocTextManager::freeChain(h);
            }
            return onPages;
        };
        // "Page 1" and "Page 10" to "Page 19".
        QCOMPARE(found(QStringLiteral("Page 1")), QList<int>({1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
        QTRY_VERIFY(!m_view->isRendering());
        const QImage shot = m_view->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 64;
        m_view->loadDoc(nullptr);
        QVERIFY2(dark > 0, qPrintable(QStringLiteral("round %1 shows no text").arg(round)));
        QCOMPARE(found(QStringLiteral("Hostile")), QList<int>({pages}));
    }
}

void TestFVDocView::loadBlankPages(FVDocument* doc, int pages)
{
    OfdBuilder b;
    for (int i = 0; i < pages; ++i)
        b.addPage(QString(), QSizeF(210, 297));
    QString error;
    QVERIFY2(doc->loadData(b.build(), QStringLiteral("long.ofd"), &error), qPrintable(error));
}

void TestFVDocView::showLongDocument(FVDocument* doc, float scale)
{
    loadBlankPages(doc, 12);
    if (QTest::currentTestFailed())
        return;
    m_view->loadDoc(doc);
    m_view->initFinished();
    doc->setScale(scale);
    QTRY_VERIFY(!m_view->isRendering());
}

void TestFVDocView::pageDownFindsTheScreenRendered_data()
{
    QTest::addColumn<float>("scale");
    QTest::newRow("page taller than the view") << 2.0f;
    QTest::newRow("several pages in view") << 0.4f;
}

// While the user reads, the screen a page down shows is rendered: the key finds every tile of
// it ready, with nothing left to render.
void TestFVDocView::pageDownFindsTheScreenRendered()
{
    QFETCH(float, scale);
    FVDocument doc;
    showLongDocument(&doc, scale);
    if (QTest::currentTestFailed())
        return;
    for (int turn = 0; turn < 3; ++turn) {
        const int before = m_view->verticalScrollBar()->value();
        QTest::keyClick(m_view, Qt::Key_PageDown);
        QVERIFY(m_view->verticalScrollBar()->value() > before);
        QVERIFY2(!m_view->isRendering(), qPrintable(QStringLiteral("turn %1 found tiles missing").arg(turn)));
        // The user reads the new screen: it is drawn, and the next one renders meanwhile.
        m_view->viewport()->repaint();
        QTRY_VERIFY(!m_view->isRendering());
    }
    m_view->loadDoc(nullptr);
}

void TestFVDocView::pageDownFrameStartsNoRender_data() { pageDownFindsTheScreenRendered_data(); }

// The frame a page down shows is only a paint: the renders of the screen after it start once
// that frame is out, and then make it ready too.
void TestFVDocView::pageDownFrameStartsNoRender()
{
    QFETCH(float, scale);
    FVDocument doc;
    showLongDocument(&doc, scale);
    if (QTest::currentTestFailed())
        return;
    for (int turn = 0; turn < 2; ++turn) {
        QTest::keyClick(m_view, Qt::Key_PageDown);
        m_view->viewport()->repaint();
        QCOMPARE(m_view->renderQueue()->runningCount(), 0);
        QVERIFY2(m_view->isRendering(), "nothing left to render ahead");
        QTRY_VERIFY(!m_view->isRendering());
    }
    m_view->loadDoc(nullptr);
}

void TestFVDocView::zoomStepPaintsItsFinalFrameOnce_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("notches"); // of the wheel with Ctrl, 120 each
    QTest::newRow("PDF, one notch") << textPdf() << QStringLiteral("text.pdf") << 1;
    QTest::newRow("PDF, two notches") << textPdf() << QStringLiteral("text.pdf") << 2;
    QTest::newRow("OFD, one notch") << threePages() << QStringLiteral("three.ofd") << 1;
}

// A zoom step at fit width shows its final frame at once: the whole tiles that replace the parts
// drawn first lay the same pixels where those were, and are asked for as soon as that frame is out,
// not after a pause. Zoomed in and out again about points across the screen, so that the parts
// start at many pixel offsets.
void TestFVDocView::zoomStepPaintsItsFinalFrameOnce()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(int, notches);
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(data, name, &error), qPrintable(error));
    FVDocViewScene view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    view.changeZoomMode(1);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isRendering(), 30000);

    // The first frame that shows the whole screen at the new zoom, and whether what follows it
    // was asked for (or nothing was left to ask) once the events posted since were handled, with
    // no timer run.
    QImage first;
    bool askedAfterFrame = false;
    connect(view.renderQueue(), &FVDocRenderQueue::tileReady, &view, [&] {
        if (!first.isNull() || !view.screenRendered())
            return;
        first = view.viewport()->grab().toImage();
        // A paint among those events asks again once it is out.
        for (int round = 0; round < 3 && !askedAfterFrame; ++round) {
            QCoreApplication::sendPostedEvents();
            askedAfterFrame = view.renderQueue()->isBusy() || !view.isRendering();
        }
    });
    const QRect screen = view.viewport()->rect();
    for (int step = 0; step < 16; ++step) {
        const QString where = QStringLiteral("step %1").arg(step);
        const QPoint at(screen.width() * (step % 8 + 1) / 10, screen.height() * (step / 2 % 8 + 1) / 10);
        first = QImage();
        askedAfterFrame = false;
        QWheelEvent wheel(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(),
                          QPoint(0, (step % 2 ? -120 : 120) * notches), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        view.viewport()->repaint();
        QVERIFY2(QTest::qWaitFor([&] { return !first.isNull(); }, 30000), qPrintable(where + ": never drawn"));
        QVERIFY2(askedAfterFrame, qPrintable(where + ": the rest of the zoomed tiles waited for a timer"));
        QVERIFY2(QTest::qWaitFor([&] { return !view.isRendering(); }, 30000), qPrintable(where + ": never settled"));
        const QImage last = view.viewport()->grab().toImage();
        QCOMPARE(last.size(), first.size());
        const int moved =
            differingPixels(first.convertToFormat(QImage::Format_RGB32), last.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(moved == 0,
                 qPrintable(QStringLiteral("%1: %2 pixels changed after the first frame").arg(where).arg(moved)));
    }
    view.loadDoc(nullptr);
}

void TestFVDocView::largeTilesDrawTheSame_data()
{
    QTest::addColumn<QSize>("tile"); // device pixels
    QTest::addColumn<int>("maxRenders");
    QTest::newRow("square") << QSize(2048, 2048) << 2;
    QTest::newRow("rows a page wide") << QSize(2048, 512) << 3;
}

// A view drawing from large tiles shows what one with the usual tiles shows, also after the
// size changes under tiles already drawn, with few renders per screen that cover little more
// than the screen shows.
void TestFVDocView::largeTilesDrawTheSame()
{
    QFETCH(QSize, tile);
    QFETCH(int, maxRenders);
    m_doc->setScale(1.0f);
    m_view->gotoPage(1, m_view->physicalPagePosToviewPagePos(1, QPointF(20 * kMm, 15 * kMm)).toPoint());
    QTRY_VERIFY(!m_view->isRendering());
    const QImage small = m_view->viewport()->grab().toImage();

    TileView big;
    big.resize(m_view->size());
    big.show();
    QVERIFY(QTest::qWaitForWindowExposed(&big));
    big.loadDoc(m_doc);
    big.initFinished();
    big.gotoPage(1, big.physicalPagePosToviewPagePos(1, QPointF(20 * kMm, 15 * kMm)).toPoint());
    QTRY_VERIFY(!big.isRendering());
    qRegisterMetaType<FVDocRenderQueue::Tile>();
    QSignalSpy renders(big.renderQueue(), &FVDocRenderQueue::tileReady);
    big.setTileSize(tile);
    QTRY_VERIFY(!big.isRendering());
    const QImage large = big.viewport()->grab().toImage();
    QCOMPARE(large.size(), small.size());
    QVERIFY2(differingPixels(small, large) < small.width() * small.height() / 200,
             qPrintable(QString::number(differingPixels(small, large))));
    // The screen's renders (not those made ahead for a page down) span what shows and at most
    // one tile more.
    const qreal dpr = big.devicePixelRatioF();
    const QSize edge = (QSizeF(tile) / dpr).toSize();
    const QRect page = big.pageRectInViewport(1);
    const QRect shown = page.intersected(big.viewport()->rect()).translated(-page.topLeft());
    const int cols = (page.width() + edge.width() - 1) / edge.width();
    int screenRenders = 0, rendered = 0;
    for (const QList<QVariant>& r : renders) {
        const auto t = r.at(0).value<FVDocRenderQueue::Tile>();
        const int row = t.block / cols;
        if (t.page != 1 || row < shown.top() / edge.height() || row > shown.bottom() / edge.height())
            continue;
        ++screenRenders;
        rendered += r.at(1).value<QImage>().height();
    }
    QVERIFY(screenRenders > 0);
    QVERIFY2(screenRenders <= maxRenders, qPrintable(QString::number(screenRenders)));
    QVERIFY2(rendered <= (big.viewport()->height() + tile.height() / dpr) * dpr, qPrintable(QString::number(rendered)));
    big.loadDoc(nullptr);
}

void TestFVDocView::uncoveredPartShowsTheRenderedPage_data()
{
    QTest::addColumn<QRect>("part"); // viewport pixels
    QTest::newRow("inside a tile") << QRect(60, 60, 150, 110);
    QTest::newRow("across tile edges") << QRect(420, 420, 200, 150);
    QTest::newRow("a thin strip") << QRect(0, 250, 800, 9);
}

// A part of the view uncovered again (a box over it goes away) shows what the whole view
// showed, quoted text and pen strokes alike, straight from the tiles already rendered.
void TestFVDocView::uncoveredPartShowsTheRenderedPage()
{
    QFETCH(QRect, part);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("reads the window's pixels as the offscreen platform keeps them");
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(
        QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"20 20 150 12\" Font=\"3\" Size=\"8\">"
                       "<ofd:TextCode X=\"0\" Y=\"8\" DeltaX=\"g 7 8\">“引文”与“注释”</ofd:TextCode></ofd:TextObject>"),
        QSizeF(210, 297));
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(b.build(), QStringLiteral("quoted.ofd"), &error), qPrintable(error));
    stAnnotation pen;
    pen.type = ANNOT_PEN;
    pen.lineWidth = 3;
    pen.penColor = QColor(0, 0, 255);
    doc.getAnnotManager()->setAnnotationArg(&pen);
    // Zig-zags over the whole first screen, across every tile edge.
    for (int row = 0; row < 4; ++row) {
        QVector<QPointF> zig;
        for (int i = 0; i <= 16; ++i)
            zig << QPointF(20 + i * 45, 140 + row * 150 + (i % 2) * 60);
        QVERIFY(doc.getAnnotManager()->addAnnot(1, ANNOT_PEN, QRectF(), zig));
    }
    doc.getAnnotManager()->setAnnotationArg(nullptr);
    m_view->loadDoc(&doc);
    doc.setScale(1.0f);
    m_view->gotoPage(1, QPoint(0, 0));
    QTRY_VERIFY(!m_view->isRendering());
    QWidget* vp = m_view->viewport();
    vp->repaint();
    auto shown = [vp] {
        const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
        return vp->screen()->grabWindow(vp->window()->winId(), at.x(), at.y(), vp->width(), vp->height()).toImage();
    };
    const QImage whole = shown();
    QCOMPARE(whole.size(), vp->size() * vp->devicePixelRatioF());
    QVERIFY2(whole.pixelColor(part.center()) != QColor(128, 128, 128), "the part lies beside the page");

    QSignalSpy renders(m_view->renderQueue(), &FVDocRenderQueue::tileReady);
    QFrame cover(vp);
    cover.setAutoFillBackground(true);
    cover.setStyleSheet(QStringLiteral("background:#e000e0;"));
    cover.setGeometry(part);
    cover.show();
    vp->repaint(part);
    QVERIFY(shown().pixelColor(part.center()) == QColor(0xe0, 0, 0xe0));
    cover.hide();
    QCoreApplication::processEvents();
    vp->repaint(part); // the area the cover leaves, and only it
    const QImage after = shown();
    QCOMPARE(differingPixels(after.copy(part), whole.copy(part)), 0);
    QCOMPARE(differingPixels(after, whole), 0);
    QCOMPARE(renders.count(), 0);
    m_view->loadDoc(nullptr);
}

void TestFVDocView::refusedPageSaysWhy_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QString>("reason");
    OfdBuilder b;
    b.addPage(QString());
    b.addPage(QString());
    b.setEntry(QStringLiteral("Doc_0/Pages/Page_1/Content.xml"), OfdBuilder::tooDeepContent());
    const QByteArray ofd = b.build();
    for (float scale : {1.0f, 4.0f}) {
        QTest::addRow("OFD content nested too deep, zoom %g", double(scale))
            << ofd << QStringLiteral("refused.ofd") << scale << QStringLiteral("嵌套过深");
        QTest::addRow("PDF page in a broken object stream, zoom %g", double(scale))
            << hostile::brokenObjectStreamPdf() << QStringLiteral("refused.pdf") << scale
            << QStringLiteral("页面已损坏");
    }
}

// A page that the engine refuses (content nested too deep, a page a damaged file lost) is not
// a silent blank: the page, in the part of it in view, and the status bar say so, with the
// engine's reason.
void TestFVDocView::refusedPageSaysWhy()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(float, scale);
    QFETCH(QString, reason);
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(file, name, &error), qPrintable(error));
    FVStatusBar::clearMessages();
    m_view->loadDoc(&doc);
    m_view->initFinished();
    doc.setScale(scale);
    m_view->gotoPage(2);
    QTRY_VERIFY(!m_view->isRendering());
    QVERIFY(m_view->refusalText(1).isEmpty());
    const QString said = m_view->refusalText(2);
    QVERIFY2(said.startsWith(QStringLiteral("第 2 页的内容无法显示")) && said.contains(reason), qPrintable(said));
    QVERIFY(FVStatusBar::messages().contains(said));
    // The words are drawn on the page: dark pixels on what would be plain white.
    const QImage shot = m_view->viewport()->grab().toImage();
    const QRect area = m_view->getPageArea(2).translated(-m_view->horizontalScrollBar()->value(),
                                                         -m_view->verticalScrollBar()->value())
                           .intersected(shot.rect());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            ink += qGray(shot.pixel(x, y)) < 200;
    QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
    m_view->loadDoc(nullptr);
}

void TestFVDocView::damagedContentSaysSo_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("square"); // the red square of the content is drawn
    using hostile::contentPagePdf;
    using hostile::pdfStream;
    const QByteArray square = "0.9 0.2 0.2 rg 40 40 120 120 re f";
    QTest::newRow("content object missing") << contentPagePdf("/Contents 9 0 R", pdfStream(square)) << true << false;
    QTest::newRow("content no stream") << contentPagePdf("/Contents 4 0 R", "<< /Length 3 >>") << true << false;
    QTest::newRow("content part missing")
        << contentPagePdf("/Contents [4 0 R 9 0 R]", pdfStream(square)) << true << false;
    // Read on to its "endstream", the stream is drawn whole, as other readers draw it.
    QTest::newRow("content length wrong")
        << contentPagePdf("/Contents 4 0 R", "<< /Length 12 >>\nstream\n" + square + "\nendstream") << false << true;
    QTest::newRow("content not deflated")
        << contentPagePdf("/Contents 4 0 R", pdfStream("\x78\x9c not deflated", " /Filter /FlateDecode")) << true
        << false;
    QTest::newRow("content of an unknown filter")
        << contentPagePdf("/Contents 4 0 R", pdfStream(square, " /Filter /NoSuchDecode")) << true << false;
    QTest::newRow("content cut short") << contentPagePdf("/Contents 4 0 R", hostile::cutShortContent()) << true << true;
    QTest::newRow("no content") << contentPagePdf(QByteArray(), pdfStream(square)) << false << false;
    QTest::newRow("empty content") << contentPagePdf("/Contents 4 0 R", pdfStream(QByteArray())) << false << false;
    QTest::newRow("content in parts") << contentPagePdf("/Contents 6 0 R", pdfStream(square),
                                                        {"[4 0 R 7 0 R]", pdfStream(QByteArray())})
                                      << false << true;
}

// A PDF page whose content is missing or cannot be read (whole or in part) is no silent blank:
// the page and the status bar say it is damaged, over what could be drawn. A page its maker
// left blank stays blank without a word.
void TestFVDocView::damagedContentSaysSo()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, damaged);
    QFETCH(bool, square);
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(file, QStringLiteral("damaged.pdf"), &error), qPrintable(error));
    FVStatusBar::clearMessages();
    m_view->loadDoc(&doc);
    m_view->initFinished();
    doc.setScale(2.0f);
    QTRY_VERIFY(!m_view->isRendering());
    const QString said = m_view->refusalText(1);
    if (damaged) {
        QVERIFY2(said.startsWith(QStringLiteral("第 1 页的内容无法显示"))
                     && said.contains(QStringLiteral("页面已损坏")),
                 qPrintable(said));
        QVERIFY(FVStatusBar::messages().contains(said));
    } else {
        QVERIFY2(said.isEmpty(), qPrintable(said));
    }
    const QImage shot = m_view->viewport()->grab().toImage();
    const QRect area = m_view->getPageArea(1)
                           .translated(-m_view->horizontalScrollBar()->value(), -m_view->verticalScrollBar()->value())
                           .intersected(shot.rect());
    int red = 0, words = 0, other = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - 230) < 12 && qAbs(c.green() - 51) < 12 && qAbs(c.blue() - 51) < 12)
                ++red;
            else if (c.red() > 100 && c.red() < 215 && c.green() < 40 && c.blue() < 40)
                ++words; // the notice's dark red, which the square's red is not
            else if (qGray(c.rgb()) < 250)
                ++other;
        }
    m_view->loadDoc(nullptr);
    // What could be drawn is kept, under the words.
    QVERIFY2(square ? red > 1000 : red == 0, qPrintable(QString::number(red)));
    QVERIFY2(damaged ? words > 20 : words == 0, qPrintable(QString::number(words)));
    if (!damaged && !square)
        QCOMPARE(other, 0);
}

void TestFVDocView::fitWidthLeavesNoSidewaysScroll_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("width"); // of the view, in pixels
    for (int width : {797, 800, 803})
        for (int mode : {0, 2, 4})
            for (bool cover : {false, true})
                QTest::addRow("mode %d%s, %d px", mode, cover ? " with cover" : "", width) << mode << cover << width;
}

// Fitted to the width, the rows of equal pages fill the view and leave nothing to scroll sideways.
void TestFVDocView::fitWidthLeavesNoSidewaysScroll()
{
    QFETCH(int, mode);
    QFETCH(bool, cover);
    QFETCH(int, width);
    OfdBuilder b;
    for (int i = 0; i < 5; ++i)
        b.addPage(QString(), QSizeF(210, 297));
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(b.build(), QStringLiteral("five.ofd"), &error), qPrintable(error));
    FVDocViewScene view;
    view.resize(width, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    view.changeReadMode(mode);
    view.setdispCover(cover);
    view.changeZoomMode(1);
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    // ... and still reach across it, less the margins and a pixel a page for rounding.
    int right = 0;
    for (int page = 1; page <= 5; ++page)
        right = qMax(right, view.getPageArea(page).right());
    QVERIFY2(right >= view.viewport()->width() - 10 - 4, qPrintable(QString::number(right)));
}

void TestFVDocView::fitShowsTheFittedPageWhole_data()
{
    QTest::addColumn<int>("readMode");
    QTest::addColumn<int>("zoomMode");
    QTest::addColumn<int>("page");
    for (int readMode : {0, 1})
        for (int zoomMode : {1, 3})
            for (int page : {1, 3})
                QTest::addRow("read mode %d, zoom mode %d, page %d", readMode, zoomMode, page)
                    << readMode << zoomMode << page;
}

// Page 2 is wider than pages 1 and 3: fitted to one of those, the view shows it whole, though
// page 2 reaches past the sides.
void TestFVDocView::fitShowsTheFittedPageWhole()
{
    QFETCH(int, readMode);
    QFETCH(int, zoomMode);
    QFETCH(int, page);
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(threePages(), QStringLiteral("three.ofd"), &error), qPrintable(error));
    FVDocViewScene view;
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(&doc);
    view.initFinished();
    view.changeReadMode(readMode);
    view.gotoPage(page);
    QCOMPARE(view.curPageNo(), page);
    view.changeZoomMode(zoomMode);
    const QRect shown = view.getPageArea(page).translated(-view.horizontalScrollBar()->value(), 0);
    QVERIFY2(shown.left() >= 0 && shown.right() < view.viewport()->width(),
             qPrintable(QStringLiteral("%1 to %2 in %3").arg(shown.left()).arg(shown.right()).arg(view.viewport()->width())));
    if (zoomMode == 1)
        QVERIFY(shown.width() >= view.viewport()->width() - 20 - 2);
    // Resized, the view fits again and still shows the page whole.
    view.resize(520, 500);
    QTRY_COMPARE(view.width(), 520);
    QRect again;
    QTRY_VERIFY2((again = view.getPageArea(page).translated(-view.horizontalScrollBar()->value(), 0),
                  again.left() >= 0 && again.right() < view.viewport()->width()),
                 qPrintable(QString::number(again.right())));
}

void TestFVDocView::longDocumentLearnsLaterSizes_data()
{
    QTest::addColumn<bool>("jump");
    QTest::newRow("learnt after the first screen") << false;
    QTest::newRow("jump before that") << true;
}

// A long document shows its first screen before every page size is known; the page that
// differs from the rest still takes its own place, whether it is reached later or at once.
void TestFVDocView::longDocumentLearnsLaterSizes()
{
    QFETCH(bool, jump);
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(longDocumentWithOneWidePage(), QStringLiteral("long.ofd"), &error), qPrintable(error));
    m_view->loadDoc(&doc);
    m_view->initFinished();
    const QRect first = m_view->getPageArea(1);
    if (jump) {
        m_view->gotoPage(120, QPoint(-1, -1));
        QCOMPARE(m_view->curPageNo(), 120);
    } else {
        QTRY_VERIFY(m_view->getPageArea(120).width() > m_view->getPageArea(120).height());
    }
    const QRect wide = m_view->getPageArea(120), next = m_view->getPageArea(121);
    QVERIFY2(wide.width() > wide.height(), qPrintable(QStringLiteral("%1x%2").arg(wide.width()).arg(wide.height())));
    QVERIFY(qAbs(wide.width() * 150 - wide.height() * 297) <= 297 + 150); // within a pixel of 297:150
    QCOMPARE(next.top(), wide.bottom() + 1 + FVDocPageLayout::kGap);
    QCOMPARE(next.size(), first.size());
    if (jump) // the jump lands on the page's true place
        QCOMPARE(m_view->verticalScrollBar()->value(), wide.top() - FVDocPageLayout::kMargin);
    // The same places as a layout that knew every size from the start.
    QVector<QSizeF> sizes;
    for (int p = 1; p <= doc.getPageCount(); ++p)
        sizes << doc.getPageSizeF(p);
    FVDocPageLayout all;
    all.setPageSizes(sizes);
    all.layout(doc.getScale() > 0 ? doc.getScale() : 1.0f, 0, m_view->readMode(), m_view->dispCover(),
               m_view->viewport()->size(), 1);
    for (int p : {1, 64, 65, 119, 120, 121, 150})
        QCOMPARE(m_view->getPageArea(p), all.pageRect(p));
    QCOMPARE(m_view->verticalScrollBar()->maximum(), all.contentSize().height() - m_view->viewport()->height());
    m_view->loadDoc(m_doc);
}

// A long document opens without the window's thread reading every page's size: the first
// screen's pages are read, the rest off that thread; a page with a size of its own still gets
// its place once they come.
void TestFVDocView::longDocumentSizesReadOffTheWindowThread()
{
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(longDocumentWithOneWidePage(1000, 700), QStringLiteral("long.ofd"), &error),
             qPrintable(error));
    fixdoc::PageSizeCount asked; // on this, the window's thread
    m_view->loadDoc(&doc);
    m_view->initFinished();
    QTRY_VERIFY_WITH_TIMEOUT(m_view->getPageArea(700).width() > m_view->getPageArea(700).height(), 30000);
    QVERIFY2(asked.count() < 100, qPrintable(QString::number(asked.count())));
    // The same places and scroll extent as a layout that knew every size from the start.
    QVector<QSizeF> sizes(1000, doc.getPageSizeF(1));
    sizes[699] = doc.getPageSizeF(700);
    FVDocPageLayout all;
    all.setPageSizes(sizes);
    all.layout(doc.getScale() > 0 ? doc.getScale() : 1.0f, 0, m_view->readMode(), m_view->dispCover(),
               m_view->viewport()->size(), 1);
    for (int p : {1, 64, 65, 699, 700, 701, 1000})
        QCOMPARE(m_view->getPageArea(p), all.pageRect(p));
    QCOMPARE(m_view->verticalScrollBar()->maximum(), all.contentSize().height() - m_view->viewport()->height());
    m_view->loadDoc(m_doc);
}

void TestFVDocView::earlyRenderWaitsForTheExposedWindow_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("exposed");
    QTest::addColumn<bool>("askedAtOnce");
    QTest::newRow("window not exposed yet, shown normal") << Qt::WindowNoState << false << true;
    QTest::newRow("window not exposed yet, maximised (size not final)") << Qt::WindowMaximized << false << false;
    QTest::newRow("window exposed (a later document)") << Qt::WindowNoState << true << true;
}

// A window shown normal gets the size it asked for: the first screen's tiles are asked for at
// once, before the window is exposed. A window manager still sizes a maximised or full-screen
// window it has not exposed: its tiles wait for the exposure, else for the first paint.
void TestFVDocView::earlyRenderWaitsForTheExposedWindow()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, exposed);
    QFETCH(bool, askedAtOnce);
    FirstPaintView view;
    view.resize(640, 480);
    view.setWindowState(state);
    view.show();
    if (exposed)
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(m_doc);
    view.initFinished();
    view.startRendering();
    QCOMPARE(view.renderQueue()->isBusy(), askedAtOnce);
    // Either way the first screen renders; a window exposed later has its tiles asked for as
    // the exposure arrives, before the window paints for it.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (!askedAtOnce)
        QVERIFY(view.rendersAtFirstPaint);
    QTRY_VERIFY(!view.isRendering());
    view.loadDoc(nullptr);
}

void TestFVDocView::earlyTilesFollowTheWindowManagersSize_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    QTest::newRow("scanned page, OFD") << scannedOfd() << QStringLiteral("scan.ofd");
    QTest::newRow("scanned page, PDF") << scannedPdf() << QStringLiteral("scan.pdf");
    QTest::newRow("text page, OFD") << threePages() << QStringLiteral("text.ofd");
    QTest::newRow("text page, PDF") << textPdf() << QStringLiteral("text.pdf");
}

// A window manager that gives a window shown normal another size before exposing it: the
// renders of the first screen asked for at the size it was shown with stop as the new size
// arrives, and the right tiles start at once, so that the first paint shows them.
void TestFVDocView::earlyTilesFollowTheWindowManagersSize()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(data, name, &error), qPrintable(error));
    FirstPaintView view;
    view.setTileSize(QSize(2048, 1024)); // as the reader windows draw
    view.resize(600, 400);
    view.show();
    view.loadDoc(&doc);
    view.changeZoomMode(1); // fit width: the width gives the zoom
    view.initFinished();
    FVDocRenderQueue* queue = view.renderQueue();
    QList<float> started, ready;
    connect(queue, &FVDocRenderQueue::renderStarted, this,
            [&started](const FVDocRenderQueue::Tile& t) { started << t.scale; });
    connect(queue, &FVDocRenderQueue::tileReady, this, [&ready](const FVDocRenderQueue::Tile& t, const QImage& img) {
        if (!img.isNull())
            ready << t.scale;
    });
    view.startRendering();
    QVERIFY(!view.windowHandle()->isExposed());
    const float shownScale = doc.getScale();
    const int early = started.count(shownScale);
    QVERIFY(early > 0);
    const quint64 cancelledBefore = queue->cancelledCount();
    view.resize(1000, 700); // the window manager's answer
    QVERIFY(doc.getScale() > shownScale);
    // Every render of the old size was told to stop at the new size, and none delivered.
    QCOMPARE(int(queue->cancelledCount() - cancelledBefore), early);
    // The window goes on with its set-up meanwhile; then it is exposed and paints.
    QVERIFY(FVDocRenderQueue::waitForWorkers(120000));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.painted);
    QCOMPARE(ready.count(shownScale), 0);
    QVERIFY(started.count(doc.getScale()) > 0);
    QVERIFY2(view.screenAtFirstPaint, "the first paint had no tiles of the final width");
    QTRY_VERIFY(!view.isRendering());
    view.loadDoc(nullptr);
}

QTEST_MAIN(TestFVDocView)
#include "tst_fvdocview.moc"
