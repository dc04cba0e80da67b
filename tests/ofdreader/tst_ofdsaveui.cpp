// A user draws a rectangle in the real frame on the X display (xdotool input), saves with
// Ctrl+S and closes the tab; a second run of the program shows the rectangle. Changed again,
// closing asks whether to save, and "取消" keeps the window.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "framewindow.h"
#include "standinofds.h"
#include "programrun.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Refreshes the annotation list before counting, so the result covers what the manager holds now.
// Only page 1 is counted, the page drawRectangle draws on.
int annotCount(FVDocument* doc)
{
    doc->getAnnotManager()->refreshAnnotList();
    return doc->getAnnotManager()->getPageAnnots(1).size();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one frame and one file.
// The first test saves a rectangle into m_file, so the second opens a file that already has it,
// and therefore checks the changed flag instead of a count.
class TestOfdSaveUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void drawSaveCloseReopen();
    void closePromptCancelKeepsWindow();

private:
    FVFixedChildFrame* openInFrame();
    void selectTab(FVFixedChildFrame* w, const QString& text);
    void drawRectangle(FVFixedChildFrame* w);
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    QString m_file;
    QString m_shots;
    // Created without a parent, so cleanupTestCase deletes it.
    FVFrame* m_frame = nullptr;
};

void TestOfdSaveUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    // The process id makes the file name differ between runs, for example saveui4242.ofd. The
    // second run's window is later looked up by this name.
    m_file = standin::ofdSampleAt("ofd/converter__ano.ofd",
                                  m_tmp.filePath(QStringLiteral("saveui%1.ofd").arg(QCoreApplication::applicationPid())));
    QVERIFY(!m_file.isEmpty());
    // Adds owner write to whatever permissions the copy has, because Ctrl+S must be able to write
    // it.
    QFile::setPermissions(m_file, QFile::permissions(m_file) | QFileDevice::WriteOwner);
    m_shots = fvShotDir(QStringLiteral("ofdsave"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    m_frame = new FVFrame(nullptr, false);
    m_frame->setGeometry(0, 0, 1280, 900);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
}

void TestOfdSaveUi::cleanupTestCase()
{
    FVMessageBox::setServiceMode(true); // whatever is still open closes without asking
    delete m_frame;
}

// Returns null if the file does not open or the active child is of another type. A wait that times
// out only warns, leaving the caller's own checks to fail.
FVFixedChildFrame* TestOfdSaveUi::openInFrame()
{
    if (!m_frame->openFileByPath(m_file))
        return nullptr;
    auto* w = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild());
    if (w && w->getView() && !QTest::qWaitFor([w] { return !w->getView()->isRendering(); }, 30000))
        qWarning("the first page is still rendering");
    // The window's delayed set-up makes the pen panel, which arms the drawing tools.
    FVDocAnnotManager* am = w && w->getDoc() ? w->getDoc()->getAnnotManager() : nullptr;
    if (am && !QTest::qWaitFor([am] { return am->getAnnotationArg() != nullptr; }, 30000))
        qWarning("the window's delayed set-up did not run");
    return w;
}

void TestOfdSaveUi::selectTab(FVFixedChildFrame* w, const QString& text)
{
    fvXdoSelectTab(w->ribbonBar()->findChild<QTabBar*>(), text);
}

// "矩形" from the ribbon, then a drag across page 1 with the real pointer.
void TestOfdSaveUi::drawRectangle(FVFixedChildFrame* w)
{
    // The tab comes first, because the button is clicked at its screen position and has to be
    // showing there.
    selectTab(w, QStringLiteral("注释"));
    auto* range = w->ribbonBar()->control(QStringLiteral("annot_button_range"));
    QVERIFY(range && range->contentWidget());
    QWidget* button = range->contentWidget();
    QVERIFY(fvXdoClick(button->mapToGlobal(button->rect().center())));
    // The click travels through the X server, so the view changes tool some time later. A drag
    // begun earlier would not draw a rectangle.
    QTRY_COMPARE(w->getView()->tool(), 5);
    FVDocViewScene* v = w->getView();
    // Page positions become viewport positions and then screen positions, because xdotool moves
    // the pointer in screen coordinates.
    const QPoint a = v->viewport()->mapToGlobal(v->physicalPagePosToclientViewPos(1, QPointF(150, 180)).toPoint());
    const QPoint b = v->viewport()->mapToGlobal(v->physicalPagePosToclientViewPos(1, QPointF(420, 330)).toPoint());
    QVERIFY(
        fvXRun("xdotool", {"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1"}));
    // A stop halfway gives the view a move with the button held. With ends at (300, 200) and (840,
    // 500) it is at (570, 350). The button stays down between the separate xdotool processes.
    QVERIFY(fvXRun("xdotool", {"mousemove", "--sync", QString::number((a.x() + b.x()) / 2),
                               QString::number((a.y() + b.y()) / 2)}));
    QVERIFY(fvXRun("xdotool", {"mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"}));
}

void TestOfdSaveUi::shot(const QString& name)
{
    fvSettle();
    QVERIFY(fvXRun("import", {"-window", "root", m_shots + '/' + name + ".png"}));
}

void TestOfdSaveUi::drawSaveCloseReopen()
{
    FVFixedChildFrame* w = openInFrame();
    QVERIFY(w);
    // The sample may already have annotations on page 1, so later counts are compared with this
    // one.
    const int before = annotCount(w->getDoc());
    drawRectangle(w);
    QTRY_COMPARE(annotCount(w->getDoc()), before + 1);
    QVERIFY(w->getDocChanged());
    shot("1-rectangle-drawn");

    // Ctrl+S with the keyboard, then the tab's close button: no question, the tab goes.
    m_frame->activateWindow();
    QVERIFY(fvXRun("xdotool", {"key", "--clearmodifiers", "ctrl+s"}));
    // The close click must wait for this: a document still marked as changed would bring up the
    // save question.
    QTRY_VERIFY(!w->getDocChanged());
    FVTitleBarTabItem* tab = m_frame->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    auto* close = tab->findChild<QToolButton*>();
    QVERIFY(close);
    QPointer<FVFixedChildFrame> gone(w);
    QVERIFY(fvXdoClick(close->mapToGlobal(close->rect().center())));
    // Only the pointer's value is compared, so the check holds even once the window has been
    // deleted.
    QTRY_VERIFY(!m_frame->childFrames().contains(w));

#ifdef FVSUITE_EXE
    // A second run of the program opens the saved file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("FV_TEST_DISPLAY"));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", m_tmp.filePath("second-run"));
    fvAskDrawnLines(env);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(FVSUITE_EXE, {m_file});
    QVERIFY(app.waitForStarted());
    // Takes this frame off the screen so that it cannot cover the second run in the root window's
    // picture.
    m_frame->hide();
    const QString id = fvWaitForXWindow(QFileInfo(m_file).fileName());
    QVERIFY2(!id.isEmpty(), "the second run showed no window");
    QVERIFY2(fvWaitForDrawn(app), "the second run did not draw its page");
    shot("2-second-run-shows-rectangle");
    app.kill();
    app.waitForFinished(5000);
    // The next test clicks in this frame again.
    m_frame->show();
#endif
    // Loads the file from disk into a separate document, so the count proves what was saved. It
    // runs with or without FVSUITE_EXE.
    FVDocument reread;
    QVERIFY(reread.loadFile(m_file));
    QCOMPARE(annotCount(&reread), before + 1);
}

void TestOfdSaveUi::closePromptCancelKeepsWindow()
{
    FVFixedChildFrame* w = openInFrame();
    QVERIFY(w);
    drawRectangle(w);
    QTRY_VERIFY(w->getDocChanged());
    FVTitleBarTabItem* tab = m_frame->titleBar()->naviBar()->findItem(w);
    auto* close = tab->findChild<QToolButton*>();
    QVERIFY(fvXdoClick(close->mapToGlobal(close->rect().center())));
    FVMessageBox* prompt = nullptr;
    // Looks the prompt up again on each try, since it appears only after the click has been
    // handled. The null test comes before isVisible.
    QTRY_VERIFY((prompt = w->findChild<FVMessageBox*>()) && prompt->isVisible());
    QVERIFY(prompt->text().startsWith(QStringLiteral("是否保存对文件")));
    QVERIFY(QTest::qWaitForWindowExposed(prompt));
    shot("3-close-prompt");
    // The button's object name ends in the number of its enumerator, so it is found without
    // relying on its label.
    auto* cancel = prompt->findChild<QPushButton*>(QStringLiteral("FVMessageBoxButton%1").arg(int(FVMessageBox::Cancel)));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QVERIFY(fvXdoClick(cancel->mapToGlobal(cancel->rect().center())));
    // Accepts a prompt that was deleted as well as one that was only hidden.
    QTRY_VERIFY(!w->findChild<FVMessageBox*>() || !w->findChild<FVMessageBox*>()->isVisible());
    QVERIFY(m_frame->childFrames().contains(w));
    // Cancel must neither save nor drop the change. The document stays changed, which is why
    // cleanupTestCase turns the questions off.
    QVERIFY(w->getDocChanged());
    shot("4-after-cancel");
}

int main(int argc, char** argv)
{
    // Has to come before QApplication, which connects to the display as it is constructed.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdSaveUi t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ofdsaveui.moc"
