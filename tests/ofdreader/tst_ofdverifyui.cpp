// The desktop frame on an X display, driven by real input (xdotool): a document signed by
// another producer is verified on opening and its results shown by "批量验证".
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVSignVerifyResultDlg.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "standinofds.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Runs the whole desktop frame once over a signed sample and works it with real mouse input.
// initTestCase puts the settings in place, opens a copy of the sample and waits until it is drawn;
// the one test relies on that state. It reads the states left by the check on opening, then clicks
// its way through the ribbon to the batch command and reads the result dialog. Input arrives
// through the X server, so the effect of each click is waited for, not assumed. Screenshots are
// saved along the way.
class TestOfdVerifyUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void checkOnOpeningAndBatchResults();

private:
    void click(const QPoint& global);
    void shot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestOfdVerifyUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.filePath("data").toUtf8());
    const QString copy = standin::ofdSampleAt("ofd/converter__h.ofd", m_tmp.filePath("converter__h.ofd"));
    QVERIFY(!copy.isEmpty());
    // Gives the copy a known mode, readable and writable by its owner, whatever the source file
    // had.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    m_shots = fvShotDir(QStringLiteral("ofdverify"));

    // The user's setting: check signatures when a document opens.
    FVMainWindow::setTestSettings({{QStringLiteral("CheckSignOnOpen"), true}});
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    // Built after the settings, theme and message box mode are set, so the document is opened
    // under all three.
    m_frame = new FVFrame(nullptr, false);
    // The macro also sets m_window, which nothing else assigns.
    FV_SHOW_AND_OPEN(m_frame, copy, QRect(0, 0, 1280, 900), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void TestOfdVerifyUi::cleanupTestCase()
{
    // Still null if initialisation ended before the frame was built; deleting null does nothing.
    delete m_frame;
    FVMainWindow::setTestSettings(QVariantMap());
}

// The QVERIFY returns from this helper only. The caller runs on after a failed click, though the
// test is already marked as failed.
void TestOfdVerifyUi::click(const QPoint& p)
{
    QVERIFY(fvXdoClick(p));
}

void TestOfdVerifyUi::shot(QWidget* w, const QString& name)
{
    fvSettle();
    QVERIFY(w->grab().save(m_shots + '/' + name + ".png"));
}

void TestOfdVerifyUi::checkOnOpeningAndBatchResults()
{
    // Checked on opening: the riding seal protects the signature list the second one rewrote.
    FVDocSignatureManager* m = m_window->getDoc()->getSignatureManager();
    QCOMPARE(m->signCount(), 2);
    QCOMPARE(m->getSignInfo(0).verifyState, int(FVSignModified));
    QCOMPARE(m->getSignInfo(1).verifyState, int(FVSignValid));
    shot(m_frame, "1-opened");

    auto* tabs = m_window->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    int stampTab = -1;
    // Finds the tab by its caption, so its position in the ribbon may change; -1 remains if there
    // is no such tab.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("签章"))
            stampTab = i;
    QVERIFY(stampTab >= 0);
    // tabRect is relative to the tab bar, while the click needs screen coordinates.
    click(tabs->mapToGlobal(tabs->tabRect(stampTab).center()));
    QTRY_COMPARE(tabs->currentIndex(), stampTab);
    auto* button = m_window->ribbonBar()->control(QStringLiteral("stamp_button_batch_verify"));
    QVERIFY(button && button->contentWidget());
    // The button can be clicked only once its tab's page is showing.
    QTRY_VERIFY(button->contentWidget()->isVisible());
    click(button->contentWidget()->mapToGlobal(button->contentWidget()->rect().center()));

    FVSignVerifyResultDlg* dlg = nullptr;
    // The assignment sits inside the condition so that each retry searches again: the dialog may
    // not exist yet when the click has just been sent.
    QTRY_VERIFY_WITH_TIMEOUT((dlg = m_window->findChild<FVSignVerifyResultDlg*>()) && dlg->isVisible(), 15000);
    auto* table = dlg->findChild<QTreeWidget*>(QStringLiteral("resultTable"));
    QCOMPARE(table->topLevelItemCount(), 2);
    QCOMPARE(table->topLevelItem(0)->text(1), QStringLiteral("文档已被修改"));
    QCOMPARE(table->topLevelItem(1)->text(1), QStringLiteral("有效"));
    QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("summary"))->text(),
             QStringLiteral("共2个签章，1个有效，0个无效，1个签章后文档已被修改"));
    shot(dlg, "2-batch-results");
    shot(m_frame, "3-frame-with-results");
    dlg->close();
}

int main(int argc, char** argv)
{
    // Has to come before QApplication, which connects to the display when it is constructed.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdVerifyUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdverifyui.moc"
