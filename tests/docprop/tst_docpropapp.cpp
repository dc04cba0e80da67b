// The program's road under a display: the frame opens a sample in an OFD window, the properties
// command opens the dialog, a new title and a permission password are given with mouse and
// keyboard, the file is saved, and after reopening the title and the restriction are there.
#include "FVDocPropDecrypt.h"
#include "FVDocPropDialog.h"
#include "FVDocPropEncrypt.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVRibbonBar.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "fulldisk.h"
#include "modaldriver.h"
#include "ofdbuilder.h"
#include "samples.h"
#include "xinput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Finds the first button under the dialog, at any depth, whose visible text equals `text`, so a
// change of the tab's caption breaks the lookup. The result is null when no button matches.
QAbstractButton* tabButton(QWidget* dlg, const QString& text)
{
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// Both GUI tests put their files in the one temporary directory, under different names (a copied
// sample, then the folders "readonly" and "full"), so what one writes does not meet the other.
class TestDocPropApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void propertiesInTheProgram();
    void failedSaveToldOnce_data();
    void failedSaveToldOnce();

private:
    // The caller owns the returned frame and deletes it; null means it was not exposed or the file
    // did not open.
    FVFrame* startFrame(const QString& file);
    void shoot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    QString m_shots;
};

void TestDocPropApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    qputenv("FV_DATA_DIR", m_tmp.filePath("data").toUtf8());
    // Pictures outlive the run only when FV_SCREENSHOT_DIR names a folder; the fallback lies
    // inside m_tmp, which is removed with the test object.
    m_shots = qEnvironmentVariable("FV_SCREENSHOT_DIR", m_tmp.filePath("shots"));
    QDir().mkpath(m_shots);
}

FVFrame* TestDocPropApp::startFrame(const QString& file)
{
    auto* frame = new FVFrame(nullptr, false);
    frame->resize(1280, 900);
    frame->show();
    // The file is opened only once the window is exposed. On either failure the frame is deleted
    // here, so a caller never holds one without its document.
    if (!QTest::qWaitForWindowExposed(frame) || !frame->openFileByPath(file)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// A failing QVERIFY returns from this helper only: the test is marked failed, but the caller
// carries on.
void TestDocPropApp::shoot(QWidget* w, const QString& name) { QVERIFY(fvShoot(w, m_shots, name)); }

void TestDocPropApp::propertiesInTheProgram()
{
    FV_REQUIRE_SAMPLES();
    const QString file = m_tmp.filePath("layout__Page5.ofd");
    QVERIFY(QFile::copy(fvSample(QStringLiteral("ofd/layout__Page5.ofd")), file));
    // QFile::copy carries the sample's permissions over, so a read-only sample would give a copy
    // that cannot be saved.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

    FVFrame* frame = startFrame(file);
    QVERIFY(frame);
    auto* window = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(window);
    // Set at the end of the inner handler. A failed check inside a lambda leaves only that lambda,
    // so the flag is what shows the outer test that the password steps ran through.
    bool passwordSet = false;
    fvWhenShown<FVDocPropDialog>([&](FVDocPropDialog* dlg) {
        auto* title = dlg->findChild<QLineEdit*>("docTitle");
        title->selectAll();
        fvTypeInto(title, QStringLiteral("Quarterly Report"));
        // Tab takes the focus off the line edit, which makes QLineEdit emit editingFinished as it
        // does for a user.
        QTest::keyClick(title, Qt::Key_Tab);
        QTest::mouseClick(tabButton(dlg, QStringLiteral("安全")), Qt::LeftButton);
        auto* mode = dlg->findChild<QComboBox*>("securityMode");
        QCOMPARE(mode->currentText(), QStringLiteral("无安全设置"));
        // Registered before the Down key below, because that key press changes the mode and brings
        // up the password dialog; passwordSet is checked as soon as the key click returns.
        fvWhenShown<FVDocPropEncrypt>([&](FVDocPropEncrypt* enc) {
            // Clicks near the left edge, where the box itself is. The default is the widget's
            // centre, which in a wide check box can lie past the label and toggle nothing.
            QTest::mouseClick(enc->findChild<QCheckBox*>("openEncrypt"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            fvTypeInto(enc->findChild<QLineEdit*>("passwordEdit"), QStringLiteral("s3cret!"));
            fvTypeInto(enc->findChild<QLineEdit*>("repasswordEdit"), QStringLiteral("s3cret!"));
            QTest::mouseClick(enc->findChild<QCheckBox*>("printCB"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            shoot(enc, QStringLiteral("docprop_encrypt"));
            QTest::mouseClick(enc->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
            passwordSet = true;
        });
        mode->setFocus();
        QTest::keyClick(mode, Qt::Key_Down);
        QVERIFY(passwordSet);
        QCOMPARE(mode->currentText(), QStringLiteral("口令安全设置"));
        QCOMPARE(dlg->findChild<QLabel*>("summary2")->text(), QStringLiteral("不允许"));
        shoot(dlg, QStringLiteral("docprop_security"));
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    });
    fvRunSystemMenuEntry(window, QStringLiteral("ribbon_start_action_property"));
    QVERIFY(passwordSet);
    // An unmodified document after the dialog's OK means the change was saved, not just applied in
    // memory.
    QVERIFY(!window->getDoc()->isDocModifyed());
    // The first frame goes before the second opens the file, so the values checked next come from
    // disk.
    delete frame;

    // Reopened: the title is there, printing is forbidden, and a wrong password clears nothing.
    frame = startFrame(file);
    QVERIFY(frame);
    window = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QCOMPARE(window->getDoc()->getDocProperty("Title", -1, true).toString(), QStringLiteral("Quarterly Report"));
    bool askedPassword = false;
    fvWhenShown<FVDocPropDialog>([&](FVDocPropDialog* dlg) {
        QCOMPARE(dlg->findChild<QLineEdit*>("docTitle")->text(), QStringLiteral("Quarterly Report"));
        shoot(dlg, QStringLiteral("docprop_info_reopened"));
        QTest::mouseClick(tabButton(dlg, QStringLiteral("安全")), Qt::LeftButton);
        QCOMPARE(dlg->findChild<QLabel*>("summary2")->text(), QStringLiteral("不允许"));
        shoot(dlg, QStringLiteral("docprop_security_reopened"));
        auto* mode = dlg->findChild<QComboBox*>("securityMode");
        QCOMPARE(mode->currentIndex(), 1);
        // Going Up from entry 1 to entry 0 would remove the protection, so the password is asked
        // for. A wrong one keeps the dialog up with its error label; reject() then closes it, and
        // the mode must be back at 1.
        fvWhenShown<FVDocPropDecrypt>([&](FVDocPropDecrypt* ask) {
            fvTypeInto(ask->findChild<QLineEdit*>("passwordEdit"), QStringLiteral("wrong"));
            QTest::mouseClick(ask->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
            QCOMPARE(ask->findChild<QLabel*>("errorTips")->text(), QStringLiteral("口令错误"));
            shoot(ask, QStringLiteral("docprop_wrong_password"));
            askedPassword = true;
            ask->reject();
        });
        mode->setFocus();
        QTest::keyClick(mode, Qt::Key_Up);
        QVERIFY(askedPassword);
        QCOMPARE(mode->currentIndex(), 1);
        dlg->reject();
    });
    fvRunSystemMenuEntry(window, QStringLiteral("ribbon_start_action_property"));
    QVERIFY(askedPassword);
    QVERIFY(window->getDoc()->verifyDocproperty(QString()) != 2);

    // Printing is forbidden in the reopened file: Ctrl+P answers with the refusal, no dialog.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // Earlier boxes stay in the record, so the check is for growth by exactly one.
    const int boxesBefore = FVTestSeams::messageBoxes().size();
    frame->show();
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    window->setFocus();
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), boxesBefore + 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("打印失败"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许打印"));
    delete frame;
}

void TestDocPropApp::failedSaveToldOnce_data()
{
    QTest::addColumn<bool>("fullDisk"); // else a read-only folder
    QTest::newRow("read-only folder") << false;
    QTest::newRow("full disk") << true;
}

// Makes the same title edit against a disk that refuses the save, and expects one message, a
// dialog still open, a document still modified and a file left as it was.
void TestDocPropApp::failedSaveToldOnce()
{
    QFETCH(bool, fullDisk);
    const QString folder = m_tmp.filePath(fullDisk ? "full" : "readonly");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/props.ofd");
    OfdBuilder b;
    b.addPage(QString());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    const QByteArray bytes = b.build();
    QVERIFY(out.write(bytes) == bytes.size());
    out.close();

    FVFrame* frame = startFrame(file);
    QVERIFY(frame);
    auto* window = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(window);
    // Clears the record after the file has opened, so that only boxes raised by the save are
    // counted.
    FVTestSeams::reset();
    bool stayedOpen = false, edited = false;
    fvWhenShown<FVDocPropDialog>([&](FVDocPropDialog* dlg) {
        auto* title = dlg->findChild<QLineEdit*>("docTitle");
        title->selectAll();
        fvTypeInto(title, QStringLiteral("Not saved"));
        QTest::keyClick(title, Qt::Key_Tab);
        // Read before OK is clicked, to show that the edit reached the document and there really
        // was something to save.
        edited = window->getDoc()->isDocModifyed();
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        // Taken before reject(), which closes the dialog whatever the save did.
        stayedOpen = dlg->isVisible();
        dlg->reject();
    });
    // The handler above fills stayedOpen while the menu entry runs, so the value returned is this
    // run's result.
    const auto openAndSave = [&](QString*) {
        fvRunSystemMenuEntry(window, QStringLiteral("ribbon_start_action_property"));
        return stayedOpen;
    };
    // The frame and document are already open here, so the failure condition surrounds the
    // properties command alone.
    const FullDiskResult r = fullDisk ? saveOnFullDisk(64, openAndSave) : saveInReadOnlyFolder(folder, openAndSave);
    if (!r.ran)
        QSKIP("the save could not be made to fail here");
    QVERIFY(edited);
    QVERIFY(stayedOpen);
    QStringList told;
    for (const FVTestSeams::MessageBoxRecord& m : FVTestSeams::messageBoxes())
        told << m.title + QLatin1Char('/') + m.text;
    QCOMPARE(told.size(), 1);
    // Title and text are joined by a slash: title "错误" with a text starting "保存失败！" passes,
    // whatever reason follows.
    QVERIFY2(told.first().startsWith(QStringLiteral("错误/保存失败！")), qPrintable(told.first()));
    // One answer was queued and one box recorded, so none may be left over.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QVERIFY(window->getDoc()->isDocModifyed());
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Compares byte for byte with what was written at the start, so a truncated or half-written
    // file fails.
    QCOMPARE(kept.readAll(), bytes);
    delete frame;
}

// Under a display (FV_TEST_DISPLAY) the test runs on it rather than offscreen.
int main(int argc, char* argv[])
{
    // Comes before QApplication, whose constructor chooses the platform plugin.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestDocPropApp t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_docpropapp.moc"
