// A save that fails in the OFD window the plug-in opens in the desktop frame, from each road a
// user takes (Ctrl+S and the quick-access button by real input, the application menu, the
// properties dialog's "保存"), in a read-only folder and on a full disk: "保存失败！" with its
// reason is shown once, the tab keeps its "*", the document stays modified and the file keeps
// its bytes. The next Ctrl+S, where the disk takes it, saves the edit.
#include "FVDocAnnotManager.h"
#include "FVDocPropDialog.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "settle.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "filebytes.h"
#include "framewindow.h"
#include "fulldisk.h"
#include "modaldriver.h"
#include "ofdbuilder.h"
#include "xinput.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestSaveFailedApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void toldOnceAndKeptModified_data();
    void toldOnceAndKeptModified();

private:
    // Runs the save road `road` in `w`; for the properties dialog, `stayedOpen` tells whether
    // the dialog was still up after its "保存".
    void runRoad(const QString& road, FVFixedChildFrame* w, bool* stayedOpen);
    void ctrlS(FVFixedChildFrame* w);

    QTemporaryDir m_tmp;
    std::unique_ptr<FVFrame> m_frame;
    int m_case = 0;
};

void TestSaveFailedApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(false);
}

void TestSaveFailedApp::ctrlS(FVFixedChildFrame* w)
{
    m_frame->activateWindow();
    w->getView()->setFocus();
    QVERIFY(fvXdo({"key", "ctrl+s"}));
}

void TestSaveFailedApp::runRoad(const QString& road, FVFixedChildFrame* w, bool* stayedOpen)
{
    if (road == QLatin1String("ctrl+s")) {
        ctrlS(w);
    } else if (road == QLatin1String("quick access")) {
        QToolButton* save = nullptr;
        for (QToolButton* b : w->ribbonBar()->quickAccessBar()->entries())
            if (b->objectName() == QLatin1String("quick_access_save"))
                save = b;
        QVERIFY(save && save->isVisible() && save->isEnabled());
        // A synced move to where the pointer already is never returns: start from elsewhere.
        QVERIFY(fvXdo({"mousemove", "0", "0"}));
        QVERIFY(fvXdoClick(save->mapToGlobal(save->rect().center())));
    } else if (road == QLatin1String("menu")) {
        fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_save"));
    } else {
        // A new title typed into the dialog, then its "保存".
        fvWhenShown<FVDocPropDialog>([stayedOpen](FVDocPropDialog* dlg) {
            auto* title = dlg->findChild<QLineEdit*>("docTitle");
            title->setText(QStringLiteral("不会保存"));
            emit title->editingFinished();
            QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
            *stayedOpen = dlg->isVisible();
            dlg->reject();
        });
        fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_property"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!FVTestSeams::messageBoxes().isEmpty(), 10000);
}

void TestSaveFailedApp::toldOnceAndKeptModified_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("fullDisk"); // else a read-only folder
    for (const char* road : {"ctrl+s", "quick access", "menu", "properties"}) {
        QTest::addRow("%s, read-only folder", road) << QString::fromLatin1(road) << false;
        QTest::addRow("%s, full disk", road) << QString::fromLatin1(road) << true;
    }
}

void TestSaveFailedApp::toldOnceAndKeptModified()
{
    QFETCH(QString, road);
    QFETCH(bool, fullDisk);
    const QString folder = m_tmp.filePath(QStringLiteral("case%1").arg(++m_case));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/doc.ofd");
    OfdBuilder b;
    b.addPage(QString());
    const QByteArray bytes = b.build();
    QVERIFY(fvWriteBytes(file, bytes));

    m_frame.reset(new FVFrame(nullptr, false));
    FVFixedChildFrame* w = fvOpenInFrame(m_frame.get(), file, QRect(0, 0, 1280, 900));
    QVERIFY(w);
    // The plug-in's own window, not the frame's base one.
    QCOMPARE(QByteArray(w->metaObject()->className()), QByteArray("OfdChildFrame"));
    FVTitleBarTabItem* tab = m_frame->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    // The edit that waits to be saved (the properties road brings its own).
    if (road != QLatin1String("properties")) {
        QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(20, 20, 60, 40)));
        QTRY_VERIFY(tab->isChanged());
    }

    FVTestSeams::reset();
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    bool stayedOpen = false;
    const auto save = [&](QString*) {
        runRoad(road, w, &stayedOpen);
        return true;
    };
    const FullDiskResult r = fullDisk ? saveOnFullDisk(64, save) : saveInReadOnlyFolder(folder, save);
    if (!r.ran)
        QSKIP("the save could not be made to fail here");
    if (QTest::currentTestFailed())
        return;
    fvSettle(); // a second box the failure left queued comes now
    QStringList told;
    for (const FVTestSeams::MessageBoxRecord& m : FVTestSeams::messageBoxes())
        told << m.title + QLatin1Char('/') + m.text;
    QVERIFY2(told.size() == 1, qPrintable(told.join(QLatin1String(" | "))));
    QVERIFY2(told.first().startsWith(QStringLiteral("错误/保存失败！\n原因：")), qPrintable(told.first()));
    QVERIFY2(told.first().length() > QStringLiteral("错误/保存失败！\n原因：").length(), "no reason given");
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    if (road == QLatin1String("properties"))
        QVERIFY(stayedOpen);
    QVERIFY(w->getDoc()->isDocModifyed());
    QVERIFY(w->getDocChanged());
    QVERIFY(tab->isChanged());
    QCOMPARE(fvReadBytes(file), bytes);
    fvShoot(m_frame.get(), fvShotDir(QStringLiteral("savefailedapp")), QStringLiteral("case%1").arg(m_case));

    // Where the disk takes it, the edit is still there to be saved.
    FVTestSeams::reset();
    ctrlS(w);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getDoc()->isDocModifyed(), 10000);
    QVERIFY(!tab->isChanged());
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    auto reread = fixdoc::Document::open(file);
    QVERIFY(reread);
    if (road == QLatin1String("properties"))
        QCOMPARE(reread->docInfo().title, QStringLiteral("不会保存"));
    m_frame.reset();
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestSaveFailedApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefailedapp.moc"
