// The application menu's frame commands in the program's frame, as a user reaches them: each
// answers with something the user sees (a dialog, a notice), the web site goes to xdg-open as
// one argument, and "最近文件" opens its entries or says that one is gone.
#include "FVChapterDialog.h"
#include "FVDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVRecentFileManager.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "modaldriver.h"
#include "OfdTestFixture.h"
#include "framewindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

class TestFrameVerbsApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before each test function and each data row, so the count of exactly one
    // message box in a row does not include those of earlier rows.
    void init() { FVTestSeams::reset(); }
    void menuEntryAnswers_data();
    void menuEntryAnswers();
    void settingsChooseTheSealComponent();
    void recentFilesOpenOrSayGone();
    void qtDialogsAndDatesSpeakChinese();

private:
    QString writeDocument(const QString& name);
    FVFixedChildFrame* openWindow(FVFrame& frame, const QString& file);
    // Lives as long as the test object in main, so the script and documents stay on disk through
    // all the tests.
    QTemporaryDir m_tmp;
};

void TestFrameVerbsApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // A desktop whose xdg-open cannot start a browser; it records what it was given.
    const QString bin = m_tmp.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    QFile fake(bin + "/xdg-open");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // Records the argument count and the first argument, then exits with 3 to signal failure. The
    // count shows whether the address arrived whole: an address split in two would be recorded
    // with 2 in front.
    fake.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + m_tmp.filePath("xdg-open.txt").toUtf8() + "\"\nexit 3\n");
    fake.close();
    fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    // The directory goes first so that this script is found before an installed xdg-open. The
    // change holds for the whole process.
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
}

// Returns the path of the written document, or an empty string when opening or writing fails. The
// file is closed as f leaves scope, so its content is on disk before the caller opens it. An
// existing file of that name is overwritten.
QString TestFrameVerbsApp::writeDocument(const QString& name)
{
    const QString file = m_tmp.filePath(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(ofdtest::ofdBytes(1)) <= 0)
        return QString();
    return file;
}

// Gives nullptr when the window is not exposed in time, the file does not open, or the active
// child is of another type; callers must check before using the result.
FVFixedChildFrame* TestFrameVerbsApp::openWindow(FVFrame& frame, const QString& file)
{
    frame.setGeometry(0, 0, 1280, 900);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame) || !frame.openFileByPath(file))
        return nullptr;
    return qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
}

void TestFrameVerbsApp::menuEntryAnswers_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("dialog");  // title of the frame dialog shown, or empty
    QTest::addColumn<QString>("says");    // text the dialog or the notice holds
    QTest::newRow("about") << "ribbon_start_popup_help_about" << "关于" << "版本：1.0";
    // Same entry as the row above, since a row can check only one piece of text.
    QTest::newRow("about names licences") << "ribbon_start_popup_help_about" << "关于" << "GNU GPL v2";
    QTest::newRow("thanks") << "ribbon_start_popup_help_thanks" << "致谢" << "Poppler";
    QTest::newRow("update") << "ribbon_start_popup_help_update" << "" << "未配置更新服务";
    QTest::newRow("cloud") << "ribbon_start_popup_open_openremote" << "" << "未配置云文档服务";
    QTest::newRow("web site") << "ribbon_start_popup_help_website" << ""
                              << "无法启动浏览器打开官网：https://www.folvane.cn";
}

void TestFrameVerbsApp::menuEntryAnswers()
{
    QFETCH(QString, entry);
    QFETCH(QString, dialog);
    QFETCH(QString, says);
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = openWindow(frame, writeDocument("verbs.ofd"));
    QVERIFY(w);
    QString shown;
    if (!dialog.isEmpty()) {
        FVTestSeams::queueDialogResult(1);
        // The text is collected while the dialog is there, because the checks run only after the
        // menu entry has returned.
        FVTestSeams::setDialogHook([&shown](FVDialog* d) {
            for (QTextBrowser* t : d->findChildren<QTextBrowser*>())
                shown += t->toPlainText();
        });
    } else {
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    }
    fvRunSystemMenuEntry(w, entry);
    if (!dialog.isEmpty()) {
        // Comparing the whole list also fails when a second dialog appears.
        QCOMPARE(FVTestSeams::dialogs(), QStringList{dialog});
        QVERIFY2(shown.contains(says), qPrintable(shown));
        return;
    }
    // Polls with the event loop running, so a notice that comes after the menu call has returned
    // still counts.
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
    QVERIFY2(FVTestSeams::lastMessageBox().text.contains(says), qPrintable(FVTestSeams::lastMessageBox().text));
    if (entry.endsWith("website")) {
        QFile record(m_tmp.filePath("xdg-open.txt"));
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(record.readAll()), QStringLiteral("1|https://www.folvane.cn"));
    }
}

// "设置" shows the installed seal components; the one chosen is the default from then on.
void TestFrameVerbsApp::settingsChooseTheSealComponent()
{
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = openWindow(frame, writeDocument("settings.ofd"));
    QVERIFY(w);
    QStringList offered;
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([&offered](FVDialog* d) {
        auto* box = d->findChild<QComboBox*>("sealComponent");
        QVERIFY(box);
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i);
        // Choosing the first item is what makes offered.first() the expected setting below.
        box->setCurrentIndex(0);
    });
    fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_setting"));
    QCOMPARE(FVTestSeams::dialogs(), QStringList{QStringLiteral("设置")});
    // A set drops repeats, so three items with one name twice would compare 3 with 2 and fail. An
    // empty list passes.
    QCOMPARE(offered.size(), QSet<QString>(offered.begin(), offered.end()).size());
    // Placed after the title and duplicate checks so that these still run where no component is
    // installed.
    if (offered.isEmpty())
        QSKIP("no seal component is installed: nothing to choose");
    QCOMPARE(frame.dynamicCall("getSettingValue", {"OESProviderName"}).toString(), offered.first());
}

void TestFrameVerbsApp::recentFilesOpenOrSayGone()
{
    const QString other = writeDocument("recent_other_one.ofd");
    const QString gone = writeDocument("recent_gone.ofd");
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = openWindow(frame, writeDocument("recent_base.ofd"));
    QVERIFY(w);
    // Opening puts each path in the recent list; closing leaves only the base document's window,
    // which the count of 1 below confirms.
    for (const QString& f : {other, gone}) {
        QVERIFY(frame.openFileByPath(f));
        QVERIFY(frame.dynamicCall("closeFile", {}).toBool());
    }
    // Deleted only after it was opened, so the list still names a file that no longer exists.
    QVERIFY(QFile::remove(gone));
    QCOMPARE(frame.childFrames().size(), 1);
    const QStringList recent = FVGlobalManager::instance()->recentFileManager()->paths();
    QVERIFY2(recent.contains(other) && recent.contains(gone), qPrintable(recent.join(", ")));

    // The entry lists the files by name; the one gone is reported, another opens in a window.
    FVTestSeams::queueMenuAnswer(gone);
    // One run uses both answers: the menu answer picks the missing file, and this one closes the
    // notice about it.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_recentFile"));
    QVERIFY(FVTestSeams::menus().value(0).contains("recent_other_one.ofd"));
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
    QVERIFY2(FVTestSeams::lastMessageBox().text.contains(gone), qPrintable(FVTestSeams::lastMessageBox().text));
    // The missing file must not leave an empty window behind.
    QCOMPARE(frame.childFrames().size(), 1);

    FVTestSeams::queueMenuAnswer(other);
    fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_recentFile"));
    // The base document and the reopened one make two windows.
    QTRY_COMPARE(frame.childFrames().size(), 2);
    QCOMPARE(frame.activeMdiChild()->getTitle(3), other);
}

// With the language the program sets at its start, Qt's own dialogs and the date of a stamp
// mark read in Chinese.
void TestFrameVerbsApp::qtDialogsAndDatesSpeakChinese()
{
    // Must come before the dialog and QLocale() below, which take up the language then in force.
    // It affects the whole process; Qt Test runs slots in declaration order, so the other tests
    // come before it.
    const QStringList loaded = FVUtil_useChineseLanguage();
    QVERIFY2(!loaded.isEmpty(), "Qt's Chinese translations are missing (scripts/setup-deps installs them)");
    QColorDialog colours;
    QCOMPARE(colours.windowTitle(), QStringLiteral("选择颜色"));
    const QString date = QLocale().toString(QDate(2026, 12, 15), QLocale::LongFormat);
    // Only the start is compared, since the long format can add the weekday after the date.
    QVERIFY2(date.startsWith(QStringLiteral("2026年12月15日")), qPrintable(date));

    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = openWindow(frame, writeDocument("dates.ofd"));
    QVERIFY(w);
    // The button is on this tab and has to be visible before it can be clicked.
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_stamp"));
    auto* control = w->ribbonBar()->control(QStringLiteral("stamp_button_chapter"));
    QVERIFY(control && control->contentWidget());
    QTRY_VERIFY(control->contentWidget()->isVisible());
    QString shown;
    // Set up before the click, because a modal dialog would hold up the click until it is closed.
    // The text is copied out first, then reject() closes the dialog.
    fvWhenShown<FVChapterDialog>([&shown](FVChapterDialog* dlg) {
        shown = dlg->findChild<QDateEdit*>()->text();
        dlg->reject();
    });
    QTest::mouseClick(control->contentWidget(), Qt::LeftButton);
    QTRY_VERIFY(!shown.isEmpty());
    // Month and day are padded to two digits, so 5 March 2026 reads 2026年03月05日.
    QCOMPARE(shown, QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestFrameVerbsApp t;
    // The exit code is the result of qExec, which is nonzero when a test fails.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_frameverbsapp.moc"
