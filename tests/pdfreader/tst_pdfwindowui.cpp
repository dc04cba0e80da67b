// The PDF window in the real frame on an X display, driven by real input events (xdotool):
// paging, zoom, reading modes, the find dialog and the view's context menu; the program
// itself annotated, saved and opened again.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVLinkAnnotDialog.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTitleBarTabItem.h"
#include "convertfixtures.h"
#include "framewindow.h"
#include "readerwindowtest.h"
#include "handmadepdf.h"
#include "programrun.h"
#include "samples.h"
#include "standinpdfs.h"
#include "twinlook.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QToolButton>
#include <QtTest>

#include <poppler-qt5.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Two A4 pages: two lines of words near the top of the first, a heading on the second.
bool writeTwoPages(const QString& path)
{
    return convfix::writeTextPages(path, 16,
                                   {{{QPointF(80, 90), QStringLiteral("alpha beta gamma delta epsilon")},
                                     {QPointF(80, 130), QStringLiteral("“quoted” words")}},
                                    {{QPointF(80, 90), QStringLiteral("second page")}}});
}

// What a saved file holds on its first page, as poppler reads it.
struct SavedMarks {
    QList<int> linkPages;      // target page of each link
    QStringList notes;         // text of each /Text note
    QList<int> highlightQuads; // quadrilaterals of each highlight
    QList<int> inkPoints;      // points of each handwriting stroke
    QString firstWords;        // words under the first highlight's first line
};

SavedMarks savedMarks(const QString& path)
{
    SavedMarks m;
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    std::unique_ptr<Poppler::Page> page(pdf ? pdf->page(0) : nullptr);
    if (!page)
        return m;
    const QSizeF size = page->pageSizeF();
    QList<Poppler::Annotation*> annots = page->annotations();
    for (Poppler::Annotation* a : annots) {
        if (auto* link = dynamic_cast<Poppler::LinkAnnotation*>(a)) {
            auto* go = dynamic_cast<Poppler::LinkGoto*>(link->linkDestination());
            m.linkPages << (go ? go->destination().pageNumber() : 0);
        } else if (auto* note = dynamic_cast<Poppler::TextAnnotation*>(a)) {
            if (note->textType() == Poppler::TextAnnotation::Linked)
                m.notes << note->contents();
        } else if (auto* mark = dynamic_cast<Poppler::HighlightAnnotation*>(a)) {
            const QList<Poppler::HighlightAnnotation::Quad> quads = mark->highlightQuads();
            m.highlightQuads << quads.size();
            if (m.firstWords.isEmpty() && !quads.isEmpty()) {
                QRectF r;
                for (const QPointF& pt : quads.first().points)
                    r |= QRectF(QPointF(pt.x() * size.width(), pt.y() * size.height()), QSizeF(0.01, 0.01));
                QStringList words;
                for (Poppler::TextBox* w : page->textList()) {
                    if (r.contains(w->boundingBox().center()))
                        words << w->text();
                    delete w;
                }
                m.firstWords = words.join(QLatin1Char(' '));
            }
        } else if (auto* ink = dynamic_cast<Poppler::InkAnnotation*>(a)) {
            int n = 0;
            for (const auto& stroke : ink->inkPaths())
                n += stroke.size();
            m.inkPoints << n;
        }
    }
    qDeleteAll(annots);
    return m;
}

// Pixels of `area` that differ between two screen shots by more than antialiasing does,
// leaving out `skip`.
int changedPixels(const QImage& a, const QImage& b, const QRect& area, const QRect& skip = QRect())
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (skip.contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += qAbs(qRed(p) - qRed(q)) > 48 || qAbs(qGreen(p) - qGreen(q)) > 48 || qAbs(qBlue(p) - qBlue(q)) > 48;
        }
    return n;
}

// qpdf's complaints about `path`; empty when it found nothing wrong or is not installed.
QString qpdfProblems(const QString& path)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return QString();
    QProcess p;
    p.start(qpdf, {QStringLiteral("--check"), path});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class TestPdfWindowUi : public QObject, private ReaderWindowTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagingZoomModesFindAndLink();
    void programDrivenByInput();
    void closingATabWhileItsPageIsRead();
    void programAnnotatesSavesAndReopens();

private:
    QString m_path;
};

void TestPdfWindowUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_path = standin::outlineSixPagesAt(m_tmp.filePath("outline__Page6.pdf"));
    QVERIFY(!m_path.isEmpty());
    openWindow(m_path, QStringLiteral("pdfwindow"));
    QVERIFY(m_window && m_window->inherits("PdfChildFrame"));
}

void TestPdfWindowUi::cleanupTestCase() { closeFrame(); }

void TestPdfWindowUi::pagingZoomModesFindAndLink()
{
    FVDocViewScene* view = m_window->getView();
    auto* total = m_window->ribbonBar()->control("ribbon_button_zongyeshu");
    QVERIFY(total);
    QCOMPARE(total->widgetProperty("text", false).toString(), QStringLiteral("共6页"));
    shot("0-opened");
    pageAndZoomByClicks(6);
    if (QTest::currentTestFailed())
        return;

    selectTab(QStringLiteral("视图"));
    clickAt(content("page_button_double"));
    QTRY_COMPARE(view->readMode(), 2);
    shot("4-double-pages");
    clickAt(content("page_button_single"));
    QTRY_COMPARE(view->readMode(), 0);
    shot("5-single-continuous");

    // Ctrl+F: the find dialog at the right edge of a window centred on its screen.
    selectTab(QStringLiteral("开始"));
    m_window->window()->activateWindow();
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+f"}));
    FVFindDialog* dlg = nullptr;
    QTRY_VERIFY((dlg = m_frame->findChild<FVFindDialog*>()) && dlg->isVisible());
    const QRect screen = m_window->window()->screen()->geometry();
    QCOMPARE(dlg->x(), screen.left() + (screen.width() - m_window->width()) / 2 + m_window->width() - dlg->width());
    auto* edit = dlg->findChild<QLineEdit*>("findText");
    QVERIFY(edit);
    edit->setText(QStringLiteral("Sample text 4.3"));
    clickAt(dlg->findChild<QWidget*>("findNext"));
    QTRY_COMPARE(view->curPageNo(), 4);
    shot("6-found-on-page-4");
    dlg->hide();

    copyLinkFromContextMenu(m_path, QStringLiteral("7-link-copied"));
}

using namespace twinlook;

// The program itself, started from its command line on a copy of the sample, driven only by
// real input. Where its controls sit and how they look in each state is read from a twin window
// of the same size in this process, which takes the same steps.
void TestPdfWindowUi::programDrivenByInput()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    const QString token = QStringLiteral("pdfapp%1").arg(QCoreApplication::applicationPid());
    const QString file = m_tmp.filePath(token + ".pdf");
    QVERIFY(!standin::outlineSixPagesAt(file).isEmpty());
    m_frame->hide();
    FVFrame twin(nullptr, false);
    FVFixedChildFrame* tw = nullptr;
    FV_SHOW_AND_OPEN(&twin, file, QRect(0, 0, 1280, 900), tw);
    QTRY_VERIFY_WITH_TIMEOUT(!tw->getView()->isRendering(), 30000);
    auto twinContent = [tw](const char* id) {
        auto* c = tw->ribbonBar()->control(QString::fromLatin1(id));
        return c ? c->contentWidget() : nullptr;
    };
    QWidget* gotoField = twinContent("ribbon_button_goto");
    QWidget* next = twinContent("ribbon_button_xiayiye");
    QWidget* last = twinContent("ribbon_button_zuihouyiye");
    QWidget* zoomIn = twinContent("ribbon_button_bilijia");
    QWidget* zoomBox = twinContent("ribbon_button_bili");
    QVERIFY(gotoField && next && last && zoomIn && zoomBox);
    auto* tabs = tw->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    const QPoint viewTab = fvTabCentre(tabs, QStringLiteral("视图"));
    const QPoint startTab = fvTabCentre(tabs, QStringLiteral("开始"));
    // The twin's looks in the states the program passes through.
    const Look field1 = lookOf(gotoField);
    const Look nextOn = lookOf(next);
    const Look zoomBefore = lookOf(zoomBox);
    qobject_cast<QAbstractButton*>(next)->click();
    QTRY_COMPARE(qobject_cast<QLineEdit*>(gotoField)->text(), QStringLiteral("2"));
    const Look field2 = lookOf(gotoField);
    qobject_cast<QAbstractButton*>(last)->click();
    QTRY_VERIFY(!next->isEnabled());
    const Look field6 = lookOf(gotoField);
    const Look nextOff = lookOf(next);
    qobject_cast<QAbstractButton*>(zoomIn)->click();
    const Look zoomAfter = lookOf(zoomBox);
    QVERIFY(meanDiff(zoomAfter.image, zoomBefore.image) > 0);
    tw->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_view"));
    QWidget* twoPages = twinContent("page_button_double");
    QWidget* onePage = twinContent("page_button_single");
    QVERIFY(twoPages && onePage);
    fvSettle();
    const Look doubleOff = lookOf(twoPages);
    qobject_cast<QAbstractButton*>(twoPages)->click();
    QTRY_COMPARE(tw->getView()->readMode(), 2);
    const Look doubleOn = lookOf(twoPages);
    const Look singleOff = lookOf(onePage);
    qobject_cast<QAbstractButton*>(onePage)->click();
    QTRY_COMPARE(tw->getView()->readMode(), 0);
    const Look singleOn = lookOf(onePage);
    qobject_cast<QLineEdit*>(gotoField)->setText(QStringLiteral("4"));
    const Look field4 = lookOf(gotoField);
    const int childWidth = tw->width();
    const QPoint viewCentre = tw->getView()->mapToGlobal(tw->getView()->rect().center());
    const auto centreOf = [](const Look& l) { return l.rect.center(); };
    twin.hide();

    QProcess app;
    QVERIFY(fvStartProgram(app, FVSUITE_EXE, file, FV_PLUGIN_DIR, m_tmp.filePath("app-data")));
    FVProgramStop stop{app};
    const QString main = fvWaitForXWindow(token);
    QVERIFY2(!main.isEmpty(), "the program showed no window");
    QVERIFY(fvXRun("xdotool", {"windowmove", "--sync", main, "0", "0"}));
    QString why;
    QVERIFY2(fvXResize(main, 1280, 900, &why), qPrintable("sizing the program's window: " + why));
    QVERIFY2(fvWaitForDrawn(app, QSize(1280, 900)), "the program did not draw its first page");
    const QString dir = m_shots + "/program-";
    auto click = [](const QPoint& p, int button = 1) {
        return fvXRun("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click",
                                  QString::number(button)});
    };
    // The screen once it shows what `ok` looks for (or after 30 s), also saved to `file`.
    auto shotWhen = [](const QString& file, const std::function<bool(const QImage&)>& ok) {
        QImage img;
        fvWaitForPolled([&] { return !(img = rootShot(file)).isNull() && ok(img); }, 30000, 300);
        return img;
    };
    // True when the screen shows `look` where the twin showed it.
    auto shows = [](const QImage& s, const Look& look) { return meanDiff(s.copy(look.rect), look.image) <= 3; };

    QImage shot0 = shotWhen(dir + "0-opened.png", [&](const QImage& s) { return showsRather(s, field1, field2); });
    QVERIFY(!shot0.isNull());
    QVERIFY2(showsRather(shot0, field1, field2), "the page field does not show 1 at the start");

    QVERIFY(click(centreOf(nextOn)));
    const QImage shot1 =
        shotWhen(dir + "1-next-page.png", [&](const QImage& s) { return showsRather(s, field2, field1); });
    QVERIFY2(showsRather(shot1, field2, field1), "下一页 did not show page 2");

    QVERIFY(click(last->mapToGlobal(last->rect().center())));
    const QImage shot2 = shotWhen(dir + "2-last-page.png", [&](const QImage& s) {
        return showsRather(s, field6, field2) && showsRather(s, nextOff, nextOn);
    });
    QVERIFY2(showsRather(shot2, field6, field2), "最后一页 did not show page 6");
    QVERIFY2(showsRather(shot2, nextOff, nextOn), "下一页 is still enabled on the last page");

    QVERIFY(click(zoomIn->mapToGlobal(zoomIn->rect().center())));
    const QImage shot3 =
        shotWhen(dir + "3-zoom-in.png", [&](const QImage& s) { return showsRather(s, zoomAfter, zoomBefore); });
    QVERIFY2(showsRather(shot3, zoomAfter, zoomBefore), "zoom in did not raise the zoom by 10 points");

    QVERIFY(click(viewTab));
    shotWhen(m_tmp.filePath("view-tab.png"), [&](const QImage& s) { return shows(s, doubleOff); });
    QVERIFY(click(centreOf(doubleOff)));
    const QImage shot4 =
        shotWhen(dir + "4-double-pages.png", [&](const QImage& s) { return showsRather(s, doubleOn, doubleOff); });
    QVERIFY2(showsRather(shot4, doubleOn, doubleOff), "双页 is not the checked reading mode");
    QVERIFY(click(centreOf(singleOff)));
    const QImage shot5a =
        shotWhen(dir + "5-single-continuous.png", [&](const QImage& s) { return showsRather(s, singleOn, singleOff); });
    QVERIFY2(showsRather(shot5a, singleOn, singleOff), "单页 is not the checked reading mode");

    // Ctrl+F: the find dialog at the right edge of a window centred on the screen finds page 4.
    QVERIFY(click(startTab));
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"key", "--clearmodifiers", "ctrl+f"}));
    const QString find = fvWaitForXWindow(QStringLiteral("^查找$"));
    QVERIFY2(!find.isEmpty(), "Ctrl+F showed no find dialog");
    QString geometry;
    QVERIFY(fvXRun("xdotool", {"getwindowgeometry", "--shell", find}, &geometry));
    const int findX = geometry.section("X=", 1).section('\n', 0, 0).toInt();
    const int findW = geometry.section("WIDTH=", 1).section('\n', 0, 0).toInt();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(qAbs(findX + findW - (screen.left() + (screen.width() - childWidth) / 2 + childWidth)) <= 2, qPrintable(geometry));
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", find}));
    QVERIFY(fvXRun("xdotool", {"type", "--delay", "40", "Sample text 4.3"}));
    QVERIFY(fvXRun("xdotool", {"key", "Return"}));
    shotWhen(dir + "5-found.png", [&](const QImage& s) { return showsRather(s, field4, field6); });
    QVERIFY(fvXRun("xdotool", {"key", "Escape"}));
    auto findShown = [] {
        QString id;
        return fvXRun("xdotool", {"search", "--onlyvisible", "--name", QStringLiteral("^查找$")}, &id) && !id.isEmpty();
    };
    QVERIFY2(fvWaitForPolled([&] { return !findShown(); }, 10000), "Escape did not close the find dialog");
    const QImage shot5 =
        shotWhen(dir + "5-found-dialog-closed.png", [&](const QImage& s) { return showsRather(s, field4, field6); });
    QVERIFY2(showsRather(shot5, field4, field6), "the find dialog did not find the word on page 4");

    // The view's context menu: "复制超链接", the entry after "全屏显示", puts the link on this
    // display's clipboard.
    QApplication::clipboard()->clear();
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"mousemove", "--sync", QString::number(viewCentre.x()), QString::number(viewCentre.y()),
                               "click", "3", "sleep", "0.8", "key", "Down", "sleep", "0.2", "key", "Down",
                               "sleep", "0.2", "key", "Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().startsWith("ofdfile://"), 15000);
    const QJsonObject link =
        QJsonDocument::fromJson(QByteArray::fromBase64(QApplication::clipboard()->text().mid(10).toLatin1())).object();
    QCOMPARE(link.value("params").toObject().value("openUrl").toString(), file);
    rootShot(dir + "6-link-copied.png");
    m_frame->show();
#endif
}

namespace {
// A one-page PDF; with `slowKeys`, its page dictionary holds that many entries more, over which
// the engine reads the page's annotations for many seconds without asking whether to stop.
QByteArray onePagePdf(int slowKeys = 0)
{
    QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R";
    for (int i = 0; i < slowKeys; ++i)
        page += " /K" + QByteArray::number(i) + " " + QByteArray::number(i);
    page += " >>";
    const QByteArray content = "0 0 1 rg 100 100 200 200 re f";
    return handMadePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// The program with a plain PDF and a hostile one open: the hostile tab's close button, clicked
// while its page is read, closes the tab at once, and the next command (Ctrl+F in the plain
// document's tab) is served.
void TestPdfWindowUi::closingATabWhileItsPageIsRead()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    const QString token = QStringLiteral("slowpage%1").arg(QCoreApplication::applicationPid());
    QDir dir(m_tmp.path());
    QVERIFY(dir.mkpath("program") && dir.mkpath("twin"));
    const QString plain = m_tmp.filePath("program/plain.pdf");
    const QString hostile = m_tmp.filePath("program/" + token + ".pdf");
    QVERIFY(writeBytes(plain, onePagePdf()));
    QVERIFY(writeBytes(hostile, onePagePdf(80000)));
    // Where the hostile tab's close button sits: on a twin frame of the same size with the same
    // names open, harmless both.
    QVERIFY(writeBytes(m_tmp.filePath("twin/plain.pdf"), onePagePdf()));
    QVERIFY(writeBytes(m_tmp.filePath("twin/" + token + ".pdf"), onePagePdf()));
    m_frame->hide();
    QPoint closeAt;
    {
        FVFrame twin(nullptr, false);
        FVFixedChildFrame* tw = nullptr;
        FV_SHOW_AND_OPEN(&twin, m_tmp.filePath("twin/plain.pdf"), QRect(0, 0, 1280, 900), tw);
        QVERIFY(twin.openFileByPath(m_tmp.filePath("twin/" + token + ".pdf")));
        // The title bar lays out the new tab.
        QTRY_VERIFY((fvSettle(), [&] {
            for (FVTitleBarTabItem* item : twin.findChildren<FVTitleBarTabItem*>())
                if (item->isVisible() && item->text().contains(token))
                    if (auto* close = item->findChild<QToolButton*>(QStringLiteral("tabCloseButton")))
                        closeAt = close->isVisible() ? close->mapToGlobal(close->rect().center()) : QPoint();
            return !closeAt.isNull();
        }()));
    }
    QVERIFY2(!closeAt.isNull(), "no close button on the twin's tab");

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("FV_TEST_DISPLAY", qEnvironmentVariable("DISPLAY")));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", m_tmp.filePath("app-data-close"));
    app.setProcessEnvironment(env);
    app.start(FVSUITE_EXE, {plain, hostile});
    QVERIFY(app.waitForStarted());
    FVProgramStop stop{app};
    const QString main = fvWaitForXWindow(token);
    QVERIFY2(!main.isEmpty(), "the program showed no window for the hostile file");
    QVERIFY(fvXRun("xdotool", {"windowmove", "--sync", main, "0", "0"}));
    QString why;
    QVERIFY2(fvXResize(main, 1280, 900, &why), qPrintable("sizing the program's window: " + why));
    // The page's render is under way once the window shows the hostile tab: it reads for many
    // seconds.
    QString name;
    QVERIFY(fvXRun("xdotool", {"getwindowname", main}, &name));
    QVERIFY2(name.contains(token), qPrintable(name));
    // The program's title bar may lay out its buttons a few pixels apart from the twin's (its
    // style and icons): the close mark is the rightmost dark mark on the twin's line near it.
    QImage top;
    int mark = -1;
    fvWaitForPolled(
        [&] {
            top = twinlook::rootShot(m_shots + "/close-tab-before.png");
            mark = -1;
            for (int x = qMax(0, closeAt.x() - 80); x <= qMin(top.width() - 1, closeAt.x() + 20); ++x)
                for (int y = closeAt.y() - 3; y <= closeAt.y() + 3; ++y)
                    if (y >= 0 && y < top.height() && qGray(top.pixel(x, y)) < 100)
                        mark = x;
            return mark >= 0;
        },
        30000, 300);
    QVERIFY(!top.isNull());
    QVERIFY2(mark >= 0, "no close mark near the twin's");
    closeAt.setX(mark - 3);

    QElapsedTimer closing;
    closing.start();
    QVERIFY(fvXRun("xdotool",
                   {"mousemove", "--sync", QString::number(closeAt.x()), QString::number(closeAt.y()), "click", "1"}));
    // The window shows the plain document's name once the close has returned.
    const bool answered = QTest::qWaitFor(
        [&] {
            return !fvXRun("xdotool", {"getwindowname", main}, &name) || !name.contains(token);
        },
        20000);
    const qint64 took = closing.elapsed();
    QVERIFY2(answered && !name.contains(token), "the tab did not close");
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("the window answered the close after %1 ms").arg(took)));
    // The next command is served: Ctrl+F opens the find dialog of the plain document.
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"key", "--clearmodifiers", "ctrl+f"}));
    QVERIFY2(!fvWaitForXWindow(QStringLiteral("^查找$")).isEmpty(), "Ctrl+F showed no find dialog after the close");
    QCOMPARE(app.state(), QProcess::Running);
    m_frame->show();
#endif
}

// The program on a fresh two-page file, driven only by real input: a link to page 2 dragged
// out and given its page in the link dialog, a note placed, typed, then opened again and
// rewritten, a highlight dragged over a line, a handwriting stroke drawn; Ctrl+S. poppler
// reads each back as the user made it and qpdf finds the file sound; a second run follows the
// link to page 2. Positions and looks come from a twin window, as above.
void TestPdfWindowUi::programAnnotatesSavesAndReopens()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    const QString token = QStringLiteral("pdfmarks%1").arg(QCoreApplication::applicationPid());
    const QString file = m_tmp.filePath(token + ".pdf");
    QVERIFY(writeTwoPages(file));
    m_frame->hide();
    FVFrame twin(nullptr, false);
    FVFixedChildFrame* tw = nullptr;
    FV_SHOW_AND_OPEN(&twin, file, QRect(0, 0, 1280, 900), tw);
    QTRY_VERIFY_WITH_TIMEOUT(!tw->getView()->isRendering(), 30000);
    FVDocViewScene* view = tw->getView();
    const QRect shown(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    auto onPage = [view](const QPointF& unit) {
        return view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(1, unit).toPoint());
    };
    auto centreOf = [tw](const char* tab, const char* id) {
        tw->ribbonBar()->selectTab(QString::fromLatin1(tab));
        fvSettle();
        auto* c = tw->ribbonBar()->control(QString::fromLatin1(id));
        return c && c->contentWidget()->isVisible()
                   ? c->contentWidget()->mapToGlobal(c->contentWidget()->rect().center())
                   : QPoint();
    };
    auto* tabs = tw->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    const QPoint annotTab = fvTabCentre(tabs, QStringLiteral("注释"));
    const QPoint startTab = fvTabCentre(tabs, QStringLiteral("开始"));
    const QPoint linkBtn = centreOf("ribbon_tab_annot", "annot_button_link");
    const QPoint noteBtn = centreOf("ribbon_tab_annot", "annot_button_note_box");
    const QPoint highlightBtn = centreOf("ribbon_tab_annot", "annot_button_high_light");
    const QPoint wacomBtn = centreOf("ribbon_tab_annot", "annot_button_wacom");
    const QPoint moveBtn = centreOf("ribbon_tab_start", "ribbon_button_yidong");
    for (const QPoint& p : {annotTab, startTab, linkBtn, noteBtn, highlightBtn, wacomBtn, moveBtn})
        QVERIFY(!p.isNull());
    // The page: the words of the first line (poppler's boxes in points), and free paper below.
    QRectF line;
    {
        std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(file));
        std::unique_ptr<Poppler::Page> page(pdf->page(0));
        for (Poppler::TextBox* b : page->textList()) {
            const QRectF r = b->boundingBox();
            if (b->text() == QLatin1String("beta") || b->text() == QLatin1String("delta"))
                line |= QRectF(r.topLeft() * 96 / 72, r.size() * 96 / 72);
            delete b;
        }
    }
    QVERIFY(line.isValid());
    const QPoint markFrom = onPage(QPointF(line.left() + 2, line.center().y()));
    const QPoint markTo = onPage(QPointF(line.right() - 2, line.center().y()));
    const QPoint linkFrom = onPage(QPointF(420, 200)), linkTo = onPage(QPointF(560, 250));
    const QPoint noteAt = onPage(QPointF(120, 200));
    const QPoint noteIcon = onPage(QPointF(130, 211));
    QVector<QPoint> wave;
    for (int i = 0; i <= 40; ++i)
        wave << onPage(QPointF(120 + i * 9, 330 + 30 * std::sin(i * 0.4)));
    for (const QPoint& p : {markFrom, markTo, linkFrom, linkTo, noteAt, noteIcon, wave.first(), wave.last()})
        QVERIFY2(shown.contains(p), "a mark would leave the page view");
    // Where the link dialog's page field and OK button sit in its window.
    QPoint linkField, linkOk;
    {
        FVLinkAnnotDialog dlg(&twin);
        QVERIFY(dlg.linkEdit());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        linkField = dlg.linkEdit()->mapTo(&dlg, dlg.linkEdit()->rect().center());
        linkOk = dlg.okButton()->mapTo(&dlg, dlg.okButton()->rect().center());
        dlg.hide();
    }
    // The page field on page 1 and on page 2.
    tw->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_start"));
    fvSettle();
    QWidget* gotoField = tw->ribbonBar()->control("ribbon_button_goto")->contentWidget();
    const Look field1 = lookOf(gotoField);
    qobject_cast<QLineEdit*>(gotoField)->setText(QStringLiteral("2"));
    const Look field2 = lookOf(gotoField);
    twin.hide();

    QProcess app;
    QVERIFY(fvStartProgram(app, FVSUITE_EXE, file, FV_PLUGIN_DIR, m_tmp.filePath("marks-data")));
    std::unique_ptr<FVProgramStop> stop(new FVProgramStop{app});
    QString main = fvWaitForXWindow(token);
    QVERIFY2(!main.isEmpty(), "the program showed no window");
    QVERIFY(fvXRun("xdotool", {"windowmove", "--sync", main, "0", "0"}));
    QString why;
    QVERIFY2(fvXResize(main, 1280, 900, &why), qPrintable("sizing the program's window: " + why));
    QVERIFY2(fvWaitForDrawn(app, QSize(1280, 900)), "the program did not draw its first page");
    const QString dir = m_shots + "/marks-";
    auto xy = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    auto click = [&xy](const QPoint& p) {
        return fvXRun("xdotool", QStringList{"mousemove", "--sync"} + xy(p) + QStringList{"click", "1"});
    };
    auto drag = [&xy](const QVector<QPoint>& pts) {
        QStringList args = QStringList{"mousemove", "--sync"} + xy(pts.first()) + QStringList{"mousedown", "1"};
        // At a hand's pace: the program sees each point rather than one jump to the last.
        for (int i = 1; i < pts.size(); ++i)
            args << QStringList{"sleep", "0.03", "mousemove", "--sync"} + xy(pts[i]);
        args << QStringList{"mouseup", "1"};
        return fvXRun("xdotool", args);
    };
    auto keys = [](const QStringList& k) { return fvXRun("xdotool", QStringList{"key", "--clearmodifiers"} + k); };
    auto type = [](const QString& text) { return fvXRun("xdotool", {"type", "--delay", "40", text}); };
    // A user's pace between steps whose effect shows nowhere outside the program (a tool taken,
    // a note's editor opened): the file saved at the end is what is checked.
    auto settle = [] { QTest::qWait(1000); };

    // 链接: a rectangle, then page 2 typed into the dialog.
    QVERIFY(click(annotTab));
    settle();
    QVERIFY(click(linkBtn));
    QVERIFY(drag({linkFrom, (linkFrom + linkTo) / 2, linkTo}));
    const QString linkDlg = fvWaitForXWindow(QStringLiteral("^链接$"));
    QVERIFY2(!linkDlg.isEmpty(), "the link area opened no link dialog");
    QString geometry;
    QVERIFY(fvXRun("xdotool", {"getwindowgeometry", "--shell", linkDlg}, &geometry));
    const QPoint dlgAt(geometry.section("X=", 1).section('\n', 0, 0).toInt(),
                       geometry.section("Y=", 1).section('\n', 0, 0).toInt());
    QVERIFY(click(dlgAt + linkField));
    QVERIFY(type(QStringLiteral("2")));
    rootShot(dir + "1-link-dialog.png");
    QVERIFY(click(dlgAt + linkOk));
    settle();

    // 便签: a click places the note and opens its text; Ctrl+Return keeps it. A click on it
    // with the move tool opens it again, and the text is typed anew.
    QVERIFY(click(noteBtn));
    QVERIFY(click(noteAt));
    settle();
    QVERIFY(type(QStringLiteral("first words")));
    QVERIFY(keys({"ctrl+Return"}));
    settle();
    QVERIFY(click(startTab));
    settle();
    QVERIFY(click(moveBtn));
    QVERIFY(click(noteIcon));
    settle();
    QVERIFY(keys({"ctrl+a"}));
    QVERIFY(type(QStringLiteral("edited note")));
    rootShot(dir + "2-note-edited.png");
    QVERIFY(keys({"ctrl+Return"}));
    settle();

    // 高亮 over the line's words, then 手写 along a wave.
    QVERIFY(click(annotTab));
    settle();
    QVERIFY(click(highlightBtn));
    QVERIFY(drag({markFrom, (markFrom + markTo) / 2, markTo}));
    settle();
    QVERIFY(click(wacomBtn));
    QVERIFY(drag(wave));
    settle();
    rootShot(dir + "3-marked.png");

    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(keys({"ctrl+s"}));
    SavedMarks saved;
    QTRY_VERIFY_WITH_TIMEOUT((saved = savedMarks(file), saved.inkPoints.size() == 1), 20000);
    rootShot(dir + "4-saved.png");
    QCOMPARE(saved.linkPages, QList<int>{2});
    QCOMPARE(saved.notes, QStringList{QStringLiteral("edited note")});
    QCOMPARE(saved.highlightQuads, QList<int>{1});
    QCOMPARE(saved.firstWords, QStringLiteral("beta gamma delta"));
    QVERIFY2(saved.inkPoints.first() >= 15, qPrintable(QString::number(saved.inkPoints.first())));
    const QString problems = qpdfProblems(file);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    stop.reset();

    // A second run: a click on the link with the move tool shows page 2.
    QVERIFY(fvStartProgram(app, FVSUITE_EXE, file, FV_PLUGIN_DIR, m_tmp.filePath("marks-data")));
    stop.reset(new FVProgramStop{app});
    main = fvWaitForXWindow(token);
    QVERIFY2(!main.isEmpty(), "the program showed no window on the saved file");
    QVERIFY(fvXRun("xdotool", {"windowmove", "--sync", main, "0", "0"}));
    QVERIFY2(fvXResize(main, 1280, 900, &why), qPrintable("sizing the second run's window: " + why));
    QVERIFY2(fvWaitForDrawn(app, QSize(1280, 900)), "the second run did not draw its first page");
    const QImage before = rootShot(dir + "5-reopened.png");
    QVERIFY2(showsRather(before, field1, field2), "the saved file did not open on page 1");
    // The link dialog over the page, beside the quoted words and the stroke: the page around
    // it stays as it was, and the part it covered comes back as it was once it closes.
    QVERIFY(click(annotTab));
    settle();
    QVERIFY(click(linkBtn));
    const QPoint spareFrom = onPage(QPointF(420, 420)), spareTo = onPage(QPointF(520, 470));
    QVERIFY(shown.contains(spareTo));
    QVERIFY(drag({spareFrom, (spareFrom + spareTo) / 2, spareTo}));
    const QString dialog = fvWaitForXWindow(QStringLiteral("^链接$"));
    QVERIFY2(!dialog.isEmpty(), "the link area opened no link dialog");
    QVERIFY(fvXRun("xdotool", {"getwindowgeometry", "--shell", dialog}, &geometry));
    const QRect dialogRect(geometry.section("X=", 1).section('\n', 0, 0).toInt(),
                           geometry.section("Y=", 1).section('\n', 0, 0).toInt(),
                           geometry.section("WIDTH=", 1).section('\n', 0, 0).toInt(),
                           geometry.section("HEIGHT=", 1).section('\n', 0, 0).toInt());
    QVERIFY(shown.intersects(dialogRect));
    // Where the dialog ends shows on the white page: what it hides is hidden, not wiped out. A
    // window manager that makes every window full screen leaves no edge on the page to look at.
    const bool edgeOnPage = !dialogRect.contains(shown);
    int edge = 0, edgeShown = 0;
    QImage covered;
    // Looked at once the dialog is drawn: its edge shows wherever it lies on the page.
    fvWaitForPolled(
        [&] {
            covered = rootShot(dir + "5-dialog-open.png");
            edge = edgeShown = 0;
            if (covered.isNull())
                return false;
            for (const QPoint& p : {dialogRect.bottomLeft(), dialogRect.bottomRight()})
                for (int x = dialogRect.left(); x <= dialogRect.right(); ++x) {
                    const QPoint at(x, p.y());
                    edge += shown.contains(at);
                    edgeShown += shown.contains(at) && qGray(covered.pixel(at)) < 200;
                }
            for (int y = dialogRect.top(); y <= dialogRect.bottom(); ++y)
                for (int x : {dialogRect.left(), dialogRect.right()}) {
                    edge += shown.contains(x, y);
                    edgeShown += shown.contains(x, y) && qGray(covered.pixel(x, y)) < 200;
                }
            return !covered.isNull() && (!edgeOnPage || (edge > 0 && edgeShown == edge));
        },
        30000, 300);
    const int around = changedPixels(covered, before, shown, dialogRect);
    QVERIFY2(around == 0, qPrintable(QStringLiteral("%1 pixels of the page changed beside the dialog").arg(around)));
    QVERIFY2(!edgeOnPage || (edge > 0 && edgeShown == edge),
             qPrintable(QStringLiteral("%1 of %2 edge pixels show").arg(edgeShown).arg(edge)));
    QVERIFY(click(dialogRect.topLeft() + linkField));
    QVERIFY(keys({"Escape"}));
    // The part the dialog covered comes back once it is gone.
    QImage uncovered;
    fvWaitForPolled(
        [&] {
            uncovered = rootShot(dir + "5-dialog-closed.png");
            return !uncovered.isNull() && changedPixels(uncovered, before, shown.intersected(dialogRect)) == 0;
        },
        30000, 300);
    const int under = changedPixels(uncovered, before, shown.intersected(dialogRect));
    QVERIFY2(under == 0, qPrintable(QStringLiteral("%1 pixels differ where the dialog was").arg(under)));
    QVERIFY(click(startTab));
    settle();
    QVERIFY(click(moveBtn));
    QVERIFY(click((linkFrom + linkTo) / 2));
    QImage after;
    fvWaitForPolled(
        [&] { return !(after = rootShot(dir + "6-link-followed.png")).isNull() && showsRather(after, field2, field1); },
        30000, 300);
    QVERIFY2(showsRather(after, field2, field1), "the saved link did not lead to page 2");
    stop.reset();
    m_frame->show();
#endif
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdfWindowUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfwindowui.moc"
