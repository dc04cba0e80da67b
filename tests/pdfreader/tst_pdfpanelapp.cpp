// The PDF window's navigation panel, display mask, properties dialog and printing in the desktop
// program (fvsuite) on an X display, driven only by real input (xdotool) on a copy of
// outline__Page6.pdf (or its stand-in made here). A twin window of the same size in the test process takes every step first,
// with the same input at the same places: its objects prove what each step did there, and its
// widgets show where the program's controls are and how they look after the step.
#include "FVButton.h"
#include "FVDocPropDialog_Pdf.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFrame.h"
#include "FVListWidget.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Pdf.h"
#include "FVNaviViews_Pdf.h"
#include "FVPDFDocViewScene.h"
#include "FVPanelToolBar.h"
#include "FVPrintDialog_Pdf.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "PdfChildFrame.h"
#include "PrintTestSupport.h"
#include "filebytes.h"
#include "framewindow.h"
#include "fvdocopen.h"
#include "programrun.h"
#include "samples.h"
#include "standinpdfs.h"
#include "twinlook.h"
#include "xinput.h"
#include "settle.h"

#include <poppler-qt5.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace twinlook;

namespace {

QString num(int v) { return QString::number(v); }

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// The text of one page of the file on disk (page from 1).
QString pageText(const QString& path, int page)
{
    std::unique_ptr<Poppler::Document> d(Poppler::Document::load(path));
    std::unique_ptr<Poppler::Page> p(d ? d->page(page - 1) : nullptr);
    return p ? p->text(QRectF()) : QString();
}

// Percent of the pixels of `box` in `img` (every third one, 4 pixels in from the edges) that
// are exactly `colour`.
int coveredPercent(const QImage& img, const QRect& box, const QColor& colour)
{
    int covered = 0, samples = 0;
    const QRect inner = box.adjusted(4, 4, -4, -4);
    for (int y = inner.top(); y < inner.bottom(); y += 3)
        for (int x = inner.left(); x < inner.right(); x += 3) {
            ++samples;
            covered += QColor(img.pixel(x, y)) == colour;
        }
    return samples ? covered * 100 / samples : 0;
}

// The xdotool commands of the test's steps, run on the twin and kept to run again on the
// program. "WINDOW" in a command stands for the window that takes the keys.
class InputScript {
public:
    struct Command {
        QStringList args;
        int pauseMs;
    };

    // Starts the step `name`; the pointer goes off the window first, so no move of the step
    // starts where the pointer already is (xdotool's --sync would wait for ever).
    bool begin(const QString& name)
    {
        m_order << name;
        return run({"mousemove", "1500", "950"}, 150);
    }
    // Keeps `args` for the replay and runs it on `m_window`, then waits `pauseMs`.
    bool run(const QStringList& args, int pauseMs = 0)
    {
        m_steps[m_order.last()] << Command{args, pauseMs};
        return runOn(args, pauseMs, m_window);
    }
    // A left click at `p`, then a pause long enough for the program to answer it.
    bool click(const QPoint& p, int pauseMs = 400)
    {
        return run({"mousemove", "--sync", num(p.x()), num(p.y()), "click", "1"}, pauseMs);
    }
    // Runs the commands of `step` again, on `window`; the empty string, or the command that failed.
    QString replay(const QString& step, const QString& window) const
    {
        for (const Command& c : m_steps.value(step))
            if (!runOn(c.args, c.pauseMs, window))
                return c.args.join(QLatin1Char(' '));
        return QString();
    }
    QStringList steps() const { return m_order; }
    void setWindow(const QString& window) { m_window = window; }

private:
    static bool runOn(QStringList args, int pauseMs, const QString& window)
    {
        args.replaceInStrings(QStringLiteral("WINDOW"), window);
        const bool ok = fvXdo(args);
        // A user's pace: the program, another process, shows no state for each step to wait on;
        // what a step led to is looked for on the screen after the step.
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
        return ok;
    }

    QStringList m_order;
    QMap<QString, QList<Command>> m_steps;
    QString m_window;
};

} // namespace

class TestPdfPanelApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programDrivenByInput();

private:
    // The twin's steps, recorded in m_script; each step's checks on the twin itself.
    void twinSteps(FVFrame* frame, PdfChildFrame* w);
    // The program on `file` with its data in `data`, moved to where the twin was; its window, or
    // empty with the step that failed in *why.
    QString startProgram(QProcess& app, const QString& file, const QString& data, QString* why);
    // Root shots half a second apart until `ok` holds for one (30 s at most); the last saved as `name`.
    QImage shotWhen(const QString& name, const std::function<bool(const QImage&)>& ok);
    void shot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    QString m_shots;
    InputScript m_script;
    bool m_print = false;
    // What the twin showed and where.
    Look m_field1, m_field4, m_field5;
    QRect m_maskBox; // global
    QColor m_maskColour;
    QList<QPair<QString, Look>> m_propFields;
    Look m_newOrder, m_oldOrder;
};

void TestPdfPanelApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    if (QStandardPaths::findExecutable("import").isEmpty())
        QSKIP("ImageMagick's import is not installed (scripts/setup-deps installs it)");
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("pdfpanelapp"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_print = !printtest::printer().isEmpty();
}

void TestPdfPanelApp::shot(QWidget* w, const QString& name)
{
    fvSettle();
    QVERIFY(w->grab().save(m_shots + QStringLiteral("/twin-") + name + QStringLiteral(".png")));
}

QImage TestPdfPanelApp::shotWhen(const QString& name, const std::function<bool(const QImage&)>& ok)
{
    const QString file = m_shots + QStringLiteral("/program-") + name + QStringLiteral(".png");
    QImage img;
    fvWaitForPolled([&] { return !(img = rootShot(file)).isNull() && ok(img); }, 30000, 500);
    return img;
}

void TestPdfPanelApp::twinSteps(FVFrame* frame, PdfChildFrame* w)
{
    FVDocViewScene* view = w->getView();
    FVNaviPanel_Pdf* panel = w->naviPanel();
    auto content = [w](const char* id) {
        auto* c = w->ribbonBar()->control(QString::fromLatin1(id));
        return c ? c->contentWidget() : nullptr;
    };
    QWidget* gotoField = content("ribbon_button_goto");
    QWidget* firstPage = content("ribbon_button_diyiye");
    QVERIFY(gotoField && firstPage);
    m_field1 = lookOf(gotoField);
    frame->raise();
    frame->activateWindow();

    // An outline entry turns to its page.
    QVERIFY(m_script.begin(QStringLiteral("outline")));
    QVERIFY(m_script.click(centreOf(panel->tabBar()->button(0))));
    QTRY_COMPARE(panel->tabBar()->checkedIndex(), 0);
    FVTreeWidget* tree = static_cast<FVOutLineView_Pdf*>(panel->view(0))->tree();
    QTRY_VERIFY(!tree->findItems(QStringLiteral("第5节"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    QTreeWidgetItem* entry = tree->findItems(QStringLiteral("第5节"), Qt::MatchExactly | Qt::MatchRecursive).first();
    QVERIFY(m_script.click(tree->viewport()->mapToGlobal(tree->visualItemRect(entry).center())));
    QTRY_COMPARE(view->curPageNo(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    m_field5 = lookOf(gotoField);
    shot(frame, QStringLiteral("1-outline-page5"));

    // Thumbnail 4 turns to page 4; the list is turned with the wheel to show it.
    QVERIFY(m_script.begin(QStringLiteral("thumbnail")));
    QVERIFY(m_script.click(centreOf(panel->tabBar()->button(1))));
    QTRY_COMPARE(panel->tabBar()->checkedIndex(), 1);
    FVListWidget* list = static_cast<FVThumbNailView_Pdf*>(panel->view(1))->listWidget();
    QTRY_COMPARE(list->count(), 6);
    fvSettle(); // the list lays out its rows
    auto rowShown = [list](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return r.top() >= 0 && r.bottom() < list->viewport()->height();
    };
    const QPoint listCentre = centreOf(list->viewport());
    QVERIFY(m_script.run({"mousemove", num(listCentre.x()), num(listCentre.y())}, 150));
    for (int i = 0; i < 20 && !rowShown(0); ++i)
        QVERIFY(m_script.run({"click", "4"}, 150));
    for (int i = 0; i < 20 && !rowShown(3); ++i)
        QVERIFY(m_script.run({"click", "5"}, 150));
    QVERIFY(rowShown(3));
    QVERIFY(m_script.click(list->viewport()->mapToGlobal(list->visualItemRect(list->item(3)).center())));
    QTRY_COMPARE(view->curPageNo(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    m_field4 = lookOf(gotoField);
    shot(frame, QStringLiteral("2-thumbnail-page4"));

    // Thumbnail 5 dragged to the top (the list turned by the wheel during the drag), then Ctrl+S.
    QVERIFY(m_script.begin(QStringLiteral("drag")));
    const QString file = w->getDoc()->fileName();
    const qint64 before = QFileInfo(file).size();
    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    QVERIFY(m_script.run({"mousemove", num(listCentre.x()), num(listCentre.y())}, 150));
    for (int i = 0; i < 20 && !rowShown(4); ++i)
        QVERIFY(m_script.run({"click", "5"}, 150));
    const QPoint grab = list->viewport()->mapToGlobal(list->visualItemRect(list->item(4)).center());
    QVERIFY(m_script.run({"mousemove", "--sync", num(grab.x()), num(grab.y()), "mousedown", "1", "mousemove", "--sync",
                          num(grab.x()), num(grab.y() - 40)},
                         200));
    for (int i = 0; i < 20 && !rowShown(0); ++i)
        QVERIFY(m_script.run({"click", "4"}, 150));
    const QPoint drop = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center());
    QVERIFY(m_script.run({"mousemove", "--sync", num(drop.x()), num(drop.y()), "mouseup", "1"}, 300));
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), 5);
    QCOMPARE(moved.first().at(1).toInt(), 1);
    shot(frame, QStringLiteral("3-thumbnail5-on-top"));
    QVERIFY(m_script.click(centreOf(view)));
    QVERIFY(m_script.run({"windowfocus", "--sync", "WINDOW"}));
    QVERIFY(m_script.run({"key", "--clearmodifiers", "ctrl+s"}, 500));
    QTRY_VERIFY_WITH_TIMEOUT(!w->getDoc()->isDocModifyed(), 15000);
    QVERIFY(QFileInfo(file).size() > before);
    QVERIFY2(pageText(file, 1).contains(QStringLiteral("第5页")), qPrintable(pageText(file, 1)));

    // The display mask dragged over the text at the top of page 1: covered on the screen.
    QVERIFY(m_script.begin(QStringLiteral("mask")));
    QVERIFY(m_script.click(centreOf(firstPage)));
    QTRY_COMPARE(view->curPageNo(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    auto* tabs = w->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    int annotTab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("注释"))
            annotTab = i;
    QVERIFY(annotTab >= 0);
    QVERIFY(m_script.click(tabs->mapToGlobal(tabs->tabRect(annotTab).center())));
    QTRY_COMPARE(tabs->currentIndex(), annotTab);
    auto* mask = w->ribbonBar()->control(QStringLiteral("annot_button_display_mask"));
    QVERIFY(mask && mask->contentWidget());
    QTRY_VERIFY(mask->contentWidget()->isVisible());
    QVERIFY(m_script.click(centreOf(mask->contentWidget())));
    QTRY_VERIFY(qobject_cast<QAbstractButton*>(mask->contentWidget())->isChecked());
    const QRect page =
        view->getPageArea(1).translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
    const QRect box(page.left() + page.width() / 8, page.top() + page.height() / 12, page.width() / 2,
                    page.height() / 10);
    const QPoint from = view->viewport()->mapToGlobal(box.topLeft());
    const QPoint to = view->viewport()->mapToGlobal(box.bottomRight());
    QVERIFY(m_script.run({"mousemove", "--sync", num(from.x()), num(from.y()), "mousedown", "1", "mousemove", "--sync",
                          num((from.x() + to.x()) / 2), num((from.y() + to.y()) / 2), "mousemove", "--sync",
                          num(to.x()), num(to.y()), "mouseup", "1"},
                         300));
    auto* pdfView = qobject_cast<FVPDFDocViewScene*>(view);
    QTRY_VERIFY(pdfView->indexOfDispMask(1, view->clientViewPosTophysicalPagePos(1, box.center())) >= 0);
    QCOMPARE(pdfView->dispMasks().size(), 1);
    QVERIFY(!w->getDoc()->isDocModifyed());
    m_maskColour = pdfView->dispMasks().first().color;
    m_maskBox = QRect(from, to);
    QImage screen;
    QTRY_VERIFY((screen = view->viewport()->grab().toImage(), coveredPercent(screen, box, m_maskColour) >= 95));
    screen.save(m_shots + QStringLiteral("/twin-4-display-mask.png"));

    // The properties dialog from the application menu: the file's information, then OK leaves
    // the saved file alone.
    QVERIFY(m_script.begin(QStringLiteral("properties")));
    const QByteArray bytes = fvReadBytes(file);
    const QDateTime mtime = QFileInfo(file).lastModified();
    QAbstractButton* opener = nullptr;
    for (QAbstractButton* b : w->ribbonBar()->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("文件") && b->isVisible())
            opener = b;
    QVERIFY(opener);
    auto* menuEntry =
        w->ribbonBar()->systemMenu()->findChild<QToolButton*>(QStringLiteral("ribbon_start_action_property"));
    QVERIFY(menuEntry);
    QVERIFY(m_script.click(centreOf(opener)));
    QTRY_VERIFY(menuEntry->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(menuEntry->window()));
    std::unique_ptr<Poppler::Document> info(Poppler::Document::load(file));
    QVERIFY(info);
    bool shown = false, answered = false;
    QStringList texts;
    QString shownName;
    // The dialog runs its own loop inside the click below: this waits for it from that loop.
    std::function<void()> answer = [&] {
        auto* dlg = qobject_cast<FVDocPropDialog_Pdf*>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(100, answer);
            return;
        }
        // Whatever it finds, the dialog is closed, so that a failure ends the test.
        const QString title = info->info(QStringLiteral("Title"));
        shown = QTest::qWaitForWindowExposed(dlg)
                && QTest::qWaitFor(
                    [dlg, title] {
                        for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
                            if (e->isVisible() && e->text() == title)
                                return true;
                        return false;
                    },
                    10000);
        fvSettle();
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
            if (e->isVisible() && !e->text().isEmpty()) {
                texts << e->text();
                m_propFields << qMakePair(e->text(), lookOf(e));
            }
        shownName = dlg->fileNameLabel()->text();
        dlg->grab().save(m_shots + QStringLiteral("/twin-5-properties.png"));
        m_script.begin(QStringLiteral("properties OK"));
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
        if (!ok || !m_script.click(centreOf(ok)))
            dlg->reject();
        answered = ok != nullptr;
    };
    QTimer::singleShot(100, answer);
    QVERIFY(m_script.click(centreOf(menuEntry)));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(shown && answered);
    for (const char* key : {"Title", "Subject", "Author"})
        QVERIFY2(texts.contains(info->info(QString::fromLatin1(key))), qPrintable(texts.join('|')));
    QCOMPARE(shownName, QFileInfo(file).fileName());
    fvSettle(); // a write OK left queued happens now
    QCOMPARE(fvReadBytes(file), bytes);
    QCOMPARE(QFileInfo(file).lastModified(), mtime);

    // Ctrl+P, "2-3" typed into the range, OK: those two pages as the engine renders them.
    if (!m_print)
        return;
    QVERIFY(m_script.begin(QStringLiteral("print")));
    QVERIFY(m_script.click(centreOf(view)));
    QVERIFY(m_script.run({"windowfocus", "--sync", "WINDOW"}));
    QVERIFY(m_script.run({"key", "--clearmodifiers", "ctrl+p"}, 500));
    FVPrintDialog_Pdf* dlg = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dlg = w->findChild<FVPrintDialog_Pdf*>()) && dlg->isVisible(), 15000);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    auto* printer = dlg->findChild<QComboBox*>(QStringLiteral("printerCombo"));
    QVERIFY(printer);
    QTRY_COMPARE(printer->currentText(), printtest::printer());
    auto* assign = dlg->findChild<QRadioButton*>(QStringLiteral("assign"));
    auto* range = dlg->findChild<QLineEdit*>(QStringLiteral("assignPage"));
    auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
    QVERIFY(assign && range && ok);
    // The dialog is a window of its own: it takes the keys once it has the focus.
    QVERIFY(m_script.run({"search", "--sync", "--onlyvisible", "--name", "^打印$", "windowfocus", "--sync"}, 300));
    QVERIFY(m_script.click(assign->mapToGlobal(QPoint(6, assign->height() / 2))));
    QTRY_VERIFY(assign->isChecked() && range->isEnabled());
    QVERIFY(m_script.click(centreOf(range)));
    QVERIFY(m_script.run({"key", "--clearmodifiers", "ctrl+a"}));
    QVERIFY(m_script.run({"type", "--delay", "50", "2-3"}, 300));
    QTRY_COMPARE(range->text(), QStringLiteral("2-3"));
    shot(dlg, QStringLiteral("6-print-dialog"));
    QVERIFY(m_script.begin(QStringLiteral("print OK")));
    QVERIFY(m_script.click(centreOf(ok)));
    const QString pdf = printtest::waitForPdf(printtest::jobToken(file));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<printtest::PdfPage> pages = printtest::readPdf(pdf);
    QCOMPARE(pages.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY(printtest::meanDiff(pages[i].image, printtest::engineSheet(w->getDoc(), i + 2, false, 0x0b)) < 8);
}

QString TestPdfPanelApp::startProgram(QProcess& app, const QString& file, const QString& data, QString* why)
{
    *why = QStringLiteral("the program did not start");
    if (!fvStartProgram(app, FVSUITE_EXE, file, FV_PLUGIN_DIR, m_tmp.filePath(data)))
        return QString();
    const QString window = fvWaitForXWindow(QFileInfo(file).completeBaseName());
    *why = QStringLiteral("the program showed no window");
    if (window.isEmpty())
        return QString();
    *why = QStringLiteral("its window did not move to 0,0");
    if (!fvXRun("xdotool", {"windowmove", "--sync", window, "0", "0"}))
        return QString();
    return fvXResize(window, 1280, 900, why) ? window : QString();
}

void TestPdfPanelApp::programDrivenByInput()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    const QString pid = num(int(QCoreApplication::applicationPid()));
    const QString twinFile = m_tmp.filePath(QStringLiteral("twin%1.pdf").arg(pid));
    const QString file = m_tmp.filePath(QStringLiteral("prog%1.pdf").arg(pid));
    const QString original = m_tmp.filePath(QStringLiteral("orig%1.pdf").arg(pid));
    for (const QString& copy : {twinFile, file, original}) {
        QVERIFY(!standin::outlineSixPagesAt(copy).isEmpty());
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    }

    // The twin takes the steps; then, freshly opened, it shows the saved order and the sample's.
    {
        FVFrame twin(nullptr, false);
        FVFixedChildFrame* window = nullptr;
        FV_SHOW_AND_OPEN(&twin, twinFile, QRect(0, 0, 1280, 900), window);
        QTRY_VERIFY_WITH_TIMEOUT(!window->getView()->isRendering(), 30000);
        auto* w = qobject_cast<PdfChildFrame*>(window);
        QVERIFY(w);
        m_script.setWindow(QString::number(twin.winId()));
        twinSteps(&twin, w);
        if (QTest::currentTestFailed())
            return;
        twin.hide();
    }
    for (const QString& path : {twinFile, original}) {
        FVFrame again(nullptr, false);
        FVFixedChildFrame* window = nullptr;
        FV_SHOW_AND_OPEN(&again, path, QRect(0, 0, 1280, 900), window);
        QTRY_VERIFY_WITH_TIMEOUT(!window->getView()->isRendering(), 30000);
        fvSettle();
        (path == original ? m_oldOrder : m_newOrder) = lookOf(window->getView()->viewport());
        again.hide();
    }
    // Page 1 and page 5 differ only in their page numbers.
    QVERIFY(meanDiff(m_newOrder.image, m_oldOrder.image) > 0);

    // The program takes the same steps.
    QProcess app;
    FVProgramStop stop{app};
    QString why;
    const QString main = startProgram(app, file, QStringLiteral("first-run"), &why);
    QVERIFY2(!main.isEmpty(), qPrintable(why));
    QImage img =
        shotWhen(QStringLiteral("0-opened"), [&](const QImage& s) { return showsRather(s, m_field1, m_field5); });
    QVERIFY2(showsRather(img, m_field1, m_field5), "the program did not open on page 1");

    QCOMPARE(m_script.replay(QStringLiteral("outline"), main), QString());
    img = shotWhen(QStringLiteral("1-outline-page5"),
                   [&](const QImage& s) { return showsRather(s, m_field5, m_field1); });
    QVERIFY2(showsRather(img, m_field5, m_field1), "the outline entry did not show page 5");

    QCOMPARE(m_script.replay(QStringLiteral("thumbnail"), main), QString());
    img = shotWhen(QStringLiteral("2-thumbnail-page4"),
                   [&](const QImage& s) { return showsRather(s, m_field4, m_field5); });
    QVERIFY2(showsRather(img, m_field4, m_field5), "thumbnail 4 did not show page 4");

    const qint64 before = QFileInfo(file).size();
    QCOMPARE(m_script.replay(QStringLiteral("drag"), main), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > before, 15000);
    // The save's end: the file reads whole.
    QTRY_VERIFY_WITH_TIMEOUT(pageText(file, 1).contains(QStringLiteral("第5页")), 15000);
    shotWhen(QStringLiteral("3-thumbnail5-on-top-saved"), [](const QImage&) { return true; });
    QVERIFY2(pageText(file, 1).contains(QStringLiteral("第5页")), qPrintable(pageText(file, 1)));
    QVERIFY2(pageText(file, 2).contains(QStringLiteral("第1页")), qPrintable(pageText(file, 2)));
    QCOMPARE(std::unique_ptr<Poppler::Document>(Poppler::Document::load(file))->numPages(), 6);

    QCOMPARE(m_script.replay(QStringLiteral("mask"), main), QString());
    img = shotWhen(QStringLiteral("4-display-mask"),
                   [&](const QImage& s) { return coveredPercent(s, m_maskBox, m_maskColour) >= 95; });
    QVERIFY2(coveredPercent(img, m_maskBox, m_maskColour) >= 95,
             qPrintable(QStringLiteral("%1% of the box covered").arg(coveredPercent(img, m_maskBox, m_maskColour))));

    const QByteArray bytes = fvReadBytes(file);
    const QDateTime mtime = QFileInfo(file).lastModified();
    QCOMPARE(m_script.replay(QStringLiteral("properties"), main), QString());
    const QString props = fvWaitForXWindow(QStringLiteral("^文档属性$"));
    QVERIFY2(!props.isEmpty(), "the application menu showed no properties dialog");
    auto fieldsShown = [&](const QImage& s) {
        for (const auto& f : m_propFields)
            if (meanDiff(s.copy(f.second.rect), f.second.image) > 3)
                return false;
        return true;
    };
    img = shotWhen(QStringLiteral("5-properties"), fieldsShown);
    for (const auto& f : m_propFields)
        QVERIFY2(meanDiff(img.copy(f.second.rect), f.second.image) <= 3, qPrintable(f.first));
    QCOMPARE(m_script.replay(QStringLiteral("properties OK"), main), QString());
    auto dialogShown = [] {
        QString id;
        return fvXRun("xdotool", {"search", "--onlyvisible", "--name", QStringLiteral("^文档属性$")}, &id)
               && !id.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!dialogShown(), 10000);
    // The program writes on OK before its dialog leaves the screen, as the twin showed above
    // with its queued work run.
    QCOMPARE(fvReadBytes(file), bytes);
    QCOMPARE(QFileInfo(file).lastModified(), mtime);

    if (m_print) {
        QCOMPARE(m_script.replay(QStringLiteral("print"), main), QString());
        shotWhen(QStringLiteral("6-print-dialog"), [](const QImage&) { return true; });
        QCOMPARE(m_script.replay(QStringLiteral("print OK"), main), QString());
        const QString pdf = printtest::waitForPdf(printtest::jobToken(file));
        shotWhen(QStringLiteral("6-printed"), [](const QImage&) { return true; });
        QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
        const QList<printtest::PdfPage> pages = printtest::readPdf(pdf);
        QCOMPARE(pages.size(), 2);
        std::unique_ptr<FVDocument> doc = fvOpenDocument(file);
        QVERIFY(doc);
        for (int i = 0; i < 2; ++i)
            QVERIFY(printtest::meanDiff(pages[i].image, printtest::engineSheet(doc.get(), i + 2, false, 0x0b)) < 8);
    }
    app.kill();
    app.waitForFinished(5000);

    // A second run shows the saved order.
    QProcess second;
    FVProgramStop stopSecond{second};
    QVERIFY2(!startProgram(second, file, QStringLiteral("second-run"), &why).isEmpty(),
             qPrintable("the second run: " + why));
    img = shotWhen(QStringLiteral("7-second-run"),
                   [&](const QImage& s) { return showsRather(s, m_newOrder, m_oldOrder); });
    QVERIFY2(showsRather(img, m_newOrder, m_oldOrder), "the second run does not show page 5 first");
    if (!m_print)
        QSKIP("printing not checked: no test printer (scripts/test gives FV_TEST_PRINTER, FV_TEST_PRINTER_OUT)");
#endif
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdfPanelApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfpanelapp.moc"
