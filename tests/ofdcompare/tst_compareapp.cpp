// The desktop frame on the test display, driven by real input (xdotool): from an OFD window the
// user presses "文件对比", names the document's PDF conversion, and reads both side by side; names
// a file that is not there and keeps the window; steps through layout differences.
#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareScene.h"
#include "FVBusyMark.h"
#include "FVDialog.h"
#include "FVDocManager.h"
#include "FVFrame.h"
#include "FVNaviPanel_Compare.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVNavigationBar.h"
#include "FVTitleBarTabItem.h"
#include "InputFromFileDialog.h"
#include "LayoutFixture.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"
#include "framewindow.h"
#include "samples.h"
#include "xinput.h"
#include "xmodal.h"
#include "settle.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QtTest>

namespace {

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

FVRibbonControl* controlOf(FVChildFrame* w, const QString& id)
{
    return w->ribbonBar() ? w->ribbonBar()->control(id) : nullptr;
}

// The text of the ribbon tab that holds `control`.
QString tabTextOf(FVRibbonBar* bar, QWidget* control)
{
    auto* tabs = bar->findChild<QTabBar*>();
    for (int i = 0; tabs && i < bar->pageCount(); ++i) {
        if (bar->getPage(i) && bar->getPage(i)->isAncestorOf(control))
            return tabs->tabText(i);
    }
    return QString();
}

} // namespace

class TestCompareApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void compareFromOfdWindow();
    void missingFileKeepsTheSourceWindow();
    void lockedOtherSide_data();
    void lockedOtherSide();
    void lockedSideAlreadyOpen_data();
    void lockedSideAlreadyOpen();
    void nextDifferenceIsMarked();

private:
    // Presses "文件对比" in `source` and answers the source dialog: `compared` typed in, the kind
    // (1 layout, 2 text) clicked, "确认". `password`, when not null, answers the password
    // question that follows (empty: cancelled).
    void runCompareCommand(FVChildFrame* source, const QString& compared, int kind,
                           const QString& password = QString());
    void click(QWidget* w);
    void clickRibbon(FVChildFrame* w, const QString& id);
    void shot(QWidget* w, const QString& name);

    QString m_ofd;
    QString m_pdf;
    QString m_shots;
};

void TestCompareApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    m_shots = fvShotDir(QStringLiteral("compare"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestCompareApp::click(QWidget* w)
{
    QTRY_VERIFY(w->isVisible());
    QVERIFY(fvXdoClick(centreOf(w)));
}

void TestCompareApp::clickRibbon(FVChildFrame* w, const QString& id)
{
    FVRibbonControl* c = controlOf(w, id);
    QVERIFY2(c && c->contentWidget(), qPrintable(id));
    click(c->contentWidget());
}

void TestCompareApp::shot(QWidget* w, const QString& name)
{
    fvSettle();
    QVERIFY(w->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TestCompareApp::compareFromOfdWindow()
{
    FV_REQUIRE_SAMPLES();
    m_ofd = QDir::current().absoluteFilePath(QStringLiteral("layout.ofd"));
    m_pdf = QDir::current().absoluteFilePath(QStringLiteral("layout.pdf"));
    QFile::remove(m_ofd);
    QVERIFY(QFile::copy(fvSample(QStringLiteral("ofd/layout__Page5.ofd")), m_ofd));
    QCOMPARE(FVDocManager::documentConvert(m_ofd, m_pdf, QStringLiteral("ofd"), QStringLiteral("pdf")), 0);
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* source = nullptr;
    FV_SHOW_AND_OPEN(&frame, m_ofd, QRect(0, 0, 1400, 950), source);
    frame.activateWindow();

    // The compare button sits in the ribbon tab of "显示遮盖".
    FVRibbonBar* bar = source->ribbonBar();
    FVRibbonControl* mask = controlOf(source, QStringLiteral("annot_button_display_mask"));
    FVRibbonControl* compare = controlOf(source, QStringLiteral("modify_button_compareofd"));
    QVERIFY(mask && compare);
    const QString tab = tabTextOf(bar, mask);
    QVERIFY(!tab.isEmpty());
    QCOMPARE(tabTextOf(bar, compare), tab);
    fvXdoSelectTab(bar->findChild<QTabBar*>(), tab, false);
    const QString sourceFile = source->currentFile();
    QPointer<FVFixedChildFrame> sourceWindow(source);

    // The source dialog's modal loop runs inside the click; its steps run from the event loop.
    QString preset;
    ModalRun run;
    whenShown<InputFromFileDialog>(
        [&](InputFromFileDialog* dlg) {
            preset = dlg->fileName();
            run.at(QStringLiteral("typing the compared file"));
            auto* compared = dlg->findChild<QLineEdit*>(QStringLiteral("saveFilename"));
            QVERIFY(compared && fvXdoClick(centreOf(compared)));
            QVERIFY(fvXdo({"type", "--delay", "20", m_pdf}));
            QTRY_COMPARE(compared->text(), m_pdf);
            run.at(QStringLiteral("choosing the text comparison"));
            auto* text = dlg->findChild<QRadioButton*>(QStringLiteral("texttype"));
            QVERIFY(text && fvXdoClick(centreOf(text)));
            QTRY_VERIFY(dlg->compareType() == 2);
            QVERIFY(fvShoot(dlg, m_shots, QStringLiteral("app-1-source-dialog")));
            run.at(QStringLiteral("pressing 确认"));
            auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
            QVERIFY(ok && fvXdoClick(centreOf(ok)));
        },
        &run);
    click(compare->contentWidget());
    QVERIFY2(run.succeeded(), run.failure().constData());
    QCOMPARE(preset, sourceFile);

    compareChildFrame* w = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<compareChildFrame*>(frame.activeMdiChild())) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w->busyMark->isHidden(), 30000);
    // The source's own window was closed for the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(!sourceWindow, 30000);
    QVERIFY(!frame.findChildFrame(m_ofd));
    FVTitleBarTabItem* item = frame.titleBar()->naviBar()->findItem(w);
    QVERIFY(item);
    QCOMPARE(item->text(), w->twinsDoc->getDocName());
    QVERIFY(item->text().contains(QStringLiteral("layout.ofd_")));
    CentralWidget* c = w->central;
    QCOMPARE(c->leftScene->curPageNo(), 1);
    QCOMPARE(c->rightScene->curPageNo(), 1);
    QCOMPARE(controlOf(w, QStringLiteral("ribbon_button_zongyeshu"))->widgetProperty("text", false).toString(),
             QStringLiteral("共5页"));
    shot(&frame, QStringLiteral("app-2-window"));

    clickRibbon(w, QStringLiteral("ribbon_button_xiayiye"));
    QTRY_COMPARE(c->leftScene->curPageNo(), 2);
    QCOMPARE(c->rightScene->curPageNo(), 2);
    QCOMPARE(controlOf(w, QStringLiteral("ribbon_button_goto"))->widgetProperty("text", false).toString(),
             QStringLiteral("2"));

    clickRibbon(w, QStringLiteral("ribbon_button_bilijia"));
    auto* zoom = qobject_cast<QComboBox*>(controlOf(w, QStringLiteral("ribbon_button_bili"))->contentWidget());
    QTRY_COMPARE(zoom->currentText(), QStringLiteral("110.0%"));
    QCOMPARE(c->leftScene->getScale(), c->rightScene->getScale());
    shot(&frame, QStringLiteral("app-3-page2-110"));

    // The wheel over the right pane scrolls the left one along.
    const int before = c->leftScene->verticalScrollBar()->value();
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(centreOf(c->rightScene->viewport()).x()),
                   QString::number(centreOf(c->rightScene->viewport()).y())}));
    QVERIFY(fvXdo({"click", "--repeat", "3", "5"}));
    QTRY_VERIFY(c->rightScene->verticalScrollBar()->value() > before);
    QTRY_COMPARE(c->leftScene->verticalScrollBar()->value(), c->rightScene->verticalScrollBar()->value());

    clickRibbon(w, QStringLiteral("ribbon_button_diff_result"));
    QTRY_VERIFY(w->resultPanel->isVisible());
    QVERIFY(controlOf(w, QStringLiteral("ribbon_button_diff_result"))->widgetProperty("checked", false).toBool());
    shot(&frame, QStringLiteral("app-4-result-dock"));

    frame.closeWindow();
}

void TestCompareApp::runCompareCommand(FVChildFrame* source, const QString& compared, int kind, const QString& password)
{
    FVRibbonControl* compare = controlOf(source, QStringLiteral("modify_button_compareofd"));
    QVERIFY(compare);
    source->dynamicCall(QStringLiteral("selectRibbinPage"), {QStringLiteral("tab_annot")});
    QTRY_VERIFY(compare->contentWidget()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(compare->contentWidget()->window()));
    fvSettle(); // the ribbon lays out its page before the pointer aims
    ModalRun run;
    whenShown<InputFromFileDialog>(
        [&](InputFromFileDialog* dlg) {
            // Queued once this dialog is up, so that they go to the next ones: a second answer keeps
            // a question asked again from waiting for a user.
            if (!password.isNull()) {
                FVTestSeams::setDialogHook([password](FVDialog* next) {
                    if (auto* field = next->findChild<QLineEdit*>(QStringLiteral("password")))
                        field->setText(password);
                });
                FVTestSeams::queueDialogResult(password.isEmpty() ? 0 : 1);
                FVTestSeams::queueDialogResult(password.isEmpty() ? 0 : 1);
            }
            run.at(QStringLiteral("typing the compared file"));
            auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("saveFilename"));
            QVERIFY(field && fvXdoClick(centreOf(field)));
            QVERIFY(fvXdo({"type", "--delay", "20", compared}));
            QTRY_COMPARE(field->text(), compared);
            run.at(QStringLiteral("choosing the kind of comparison"));
            auto* radio =
                dlg->findChild<QRadioButton*>(kind == 1 ? QStringLiteral("imagetype") : QStringLiteral("texttype"));
            QVERIFY(radio && fvXdoClick(centreOf(radio)));
            QTRY_COMPARE(dlg->compareType(), kind);
            run.at(QStringLiteral("pressing 确认"));
            auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
            QVERIFY(ok && fvXdoClick(centreOf(ok)));
        },
        &run);
    click(compare->contentWidget());
    QVERIFY2(run.succeeded(), run.failure().constData());
}

// A compared file that is not there: the source's window stays, and the message names the file.
void TestCompareApp::missingFileKeepsTheSourceWindow()
{
    FVTestSeams::reset();
    const QString source = writeNumberedOfd("kept.ofd", 2);
    const QString missing = QDir::current().absoluteFilePath(QStringLiteral("not-there.ofd"));
    QFile::remove(missing);
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* window = fvOpenInFrame(&frame, source, QRect(0, 0, 1400, 950));
    QVERIFY(window);
    frame.activateWindow();
    QPointer<FVFixedChildFrame> alive(window);
    FVTestSeams::queueMessageBoxAnswer(1024);
    runCompareCommand(window, missing, 2);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    const QString said = FVTestSeams::lastMessageBox().text;
    QVERIFY2(said.contains(missing) && said.contains(QStringLiteral("文件不存在")), qPrintable(said));
    fvSettle(); // a window closed after the error has gone once what the error left queued has run
    QVERIFY(alive);
    QCOMPARE(frame.findChildFrame(source), window);
    QCOMPARE(frame.childFrames().size(), 1);
    shot(&frame, QStringLiteral("app-5-missing-file-source-stays"));
    frame.closeWindow();
}

void TestCompareApp::lockedOtherSide_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("password cancelled") << QString("");
    QTest::newRow("password given") << QStringLiteral("pw");
}

// A locked file as the other side: its password is asked before any window gives way, once; not
// given, the source's window stays and the locked file is not left open.
void TestCompareApp::lockedOtherSide()
{
    QFETCH(QString, password);
    FVTestSeams::reset();
    const QString source = writeNumberedOfd("kept-source.ofd", 2);
    const QString locked = writeNumberedOfd("locked.ofd", 2);
    QVERIFY(lockFile(locked, Password));
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* window = fvOpenInFrame(&frame, source, QRect(0, 0, 1400, 950));
    QVERIFY(window);
    frame.activateWindow();
    QPointer<FVFixedChildFrame> alive(window);
    if (password.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(1024);
    runCompareCommand(window, locked, 2, password);
    if (QTest::currentTestFailed())
        return;
    if (password.isEmpty()) {
        QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
        const QString said = FVTestSeams::lastMessageBox().text;
        QVERIFY2(said.contains(locked) && said.contains(QStringLiteral("文档未解锁")), qPrintable(said));
        fvSettle(); // a window closed after the error has gone once what the error left queued has run
        QVERIFY(alive);
        QCOMPARE(frame.findChildFrame(source), window);
        QCOMPARE(frame.childFrames().size(), 1);
        QVERIFY(!FVDocManager::instance()->getDoc(locked));
        shot(&frame, QStringLiteral("app-5b-locked-cancelled-source-stays"));
    } else {
        compareChildFrame* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<compareChildFrame*>(frame.activeMdiChild())) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w->busyMark->isHidden(), 30000);
        QCOMPARE(w->central->rightDoc, FVDocManager::instance()->getDoc(locked));
        QCOMPARE(FVTestSeams::dialogs().size(), 1);
        QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    }
    frame.closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FVDocManager::instance()->getDoc(locked));
}

void TestCompareApp::lockedSideAlreadyOpen_data()
{
    QTest::addColumn<bool>("lockedIsSource");
    QTest::newRow("locked source open") << true;
    QTest::newRow("locked other side open") << false;
}

// A locked file already open (unlocked) in a window is compared as it is shown: no password is
// asked again (取消 would be the answer), the comparison holds the window's own document, and
// only then does the window give way.
void TestCompareApp::lockedSideAlreadyOpen()
{
    QFETCH(bool, lockedIsSource);
    FVTestSeams::reset();
    const QString locked = writeNumberedOfd("open-locked.ofd", 2);
    const QString plain = writeNumberedOfd("open-plain.ofd", 2);
    QVERIFY(lockFile(locked, Password));
    FVFrame frame(nullptr, false);
    FVTestSeams::setDialogHook([](FVDialog* next) {
        if (auto* field = next->findChild<QLineEdit*>(QStringLiteral("password")))
            field->setText(QStringLiteral("pw"));
    });
    FVTestSeams::queueDialogResult(1);
    FVFixedChildFrame* lockedWindow = fvOpenInFrame(&frame, locked, QRect(0, 0, 1400, 950));
    QVERIFY(lockedWindow);
    QPointer<FVDocument> shown(lockedWindow->getDoc());
    QVERIFY(shown);
    FVFixedChildFrame* source = lockedWindow;
    if (!lockedIsSource) {
        source = fvOpenInFrame(&frame, plain, QRect(0, 0, 1400, 950));
        QVERIFY(source && source != lockedWindow);
    }
    frame.activateWindow();
    const int asked = FVTestSeams::dialogs().size();
    runCompareCommand(source, lockedIsSource ? plain : locked, 2, QString(""));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(FVTestSeams::messageBoxes().isEmpty(), qPrintable(FVTestSeams::lastMessageBox().text));
    QCOMPARE(FVTestSeams::dialogs().size(), asked);
    compareChildFrame* w = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<compareChildFrame*>(frame.activeMdiChild())) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w->busyMark->isHidden(), 30000);
    QVERIFY(shown);
    QCOMPARE(lockedIsSource ? w->central->leftDoc : w->central->rightDoc, shown.data());
    QCOMPARE(frame.childFrames().size(), 1);
    QVERIFY(!frame.findChildFrame(locked));
    // The comparison took the document over: it goes with the comparison.
    frame.closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FVDocManager::instance()->getDoc(locked));
}

// "下个差异" twice in a layout comparison: the second difference is ringed in both the ribbon's
// state and the picture of the compared pane.
void TestCompareApp::nextDifferenceIsMarked()
{
    FVTestSeams::reset();
    const QSize page(794, 1123);
    const QList<UnitBox> heading{{QRect(100, 100, 300, 40), 0}};
    const QList<QList<UnitBox>> before{heading, {}, {}};
    const QList<QList<UnitBox>> after{heading, {{QRect(120, 300, 200, 60), 0}, {QRect(500, 800, 120, 90), 80}}, {}};
    QVERIFY(writeBoxesOfd(QDir::current().absoluteFilePath("before.ofd"), before, page));
    QVERIFY(writeBoxesOfd(QDir::current().absoluteFilePath("after.ofd"), after, page));
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* source =
        fvOpenInFrame(&frame, QDir::current().absoluteFilePath("before.ofd"), QRect(0, 0, 1400, 950));
    QVERIFY(source);
    frame.activateWindow();
    runCompareCommand(source, QDir::current().absoluteFilePath("after.ofd"), 1);
    if (QTest::currentTestFailed())
        return;
    compareChildFrame* w = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<compareChildFrame*>(frame.activeMdiChild())) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w->busyMark->isHidden(), 30000);
    CentralWidget* c = w->central;
    QCOMPARE(c->rightDiffArea.size(), 2);
    clickRibbon(w, QStringLiteral("ribbon_button_diff_next"));
    QTRY_COMPARE(c->curDiffIndex, 1);
    // xdotool's synchronous move waits for a motion: the pointer leaves the button first.
    const QPoint away = centreOf(c->rightScene->viewport());
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(away.x()), QString::number(away.y())}));
    clickRibbon(w, QStringLiteral("ribbon_button_diff_next"));
    QTRY_COMPARE(c->curDiffIndex, 2);
    QCOMPARE(c->rightScene->curPageNo(), 2);
    shot(&frame, QStringLiteral("app-6-second-difference"));
    // The ring of the current difference sits around the second record, in view.
    const QImage pane = c->rightScene->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ring = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            ring += QColor(pane.pixel(x, y)) == QColor(230, 0, 230);
    QVERIFY2(ring > 100, qPrintable(QString::number(ring)));
    frame.closeWindow();
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestCompareApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_compareapp.moc"
