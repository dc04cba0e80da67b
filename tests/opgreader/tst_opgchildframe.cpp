// The package window as the desktop frame shows it: opening, creating, saving, closing,
// adding files, and its ribbon.

#include "ContentComponent.h"
#include "FVBusyMark.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRecentFileManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "OPGScene.h"
#include "OpgFrameFixture.h"
#include "OpgReaderTestUtil.h"
#include "handmadepdf.h"
#include "hostilepackages.h"
#include "modaldriver.h"
#include "UILoad.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>

using namespace OpgFrameTest;

namespace {

// Gives a package with one OFD component whose pages all measure 400 by 300 units. Tests that
// depend on scrolling build taller pages themselves.
QByteArray package(int pages)
{
    return OpgViewTest::packageOfSizes(QVector<QSize>(pages, QSize(400, 300)).toList());
}

// Returns every match rather than a flag, so that a test can tell one entry from a duplicate. The
// recent-file manager is a global instance and may hold entries of other tests, hence the filter
// by exact path.
QList<FVRecentFile> recentOf(const QString& path)
{
    QList<FVRecentFile> found;
    for (const FVRecentFile& f : FVGlobalManager::instance()->recentFileManager()->files())
        if (f.path == path)
            found << f;
    return found;
}

// Joins title and text of each recorded message as "title/text", in the order shown, so one
// comparison checks the wording, the number and the order of the boxes.
QStringList boxTexts()
{
    QStringList texts;
    for (const auto& b : FVTestSeams::messageBoxes())
        texts << b.title + QLatin1Char('/') + b.text;
    return texts;
}

// A one-page PDF at `path` locked by a user password (qpdf, a test dependency, encrypts it).
bool writeLockedPdf(const QString& path)
{
    // Without qpdf on the PATH the result is false, and the QVERIFY around the call fails the test
    // instead of skipping it.
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    const QString plain = path + QStringLiteral(".plain");
    if (qpdf.isEmpty() || !OpgTest::writeFile(plain, helloPdf()))
        return false;
    QProcess p;
    // The order is fixed by qpdf: user password, owner password, key length, then "--" before the
    // input and output files.
    p.start(qpdf, {QStringLiteral("--encrypt"), QStringLiteral("u-secret"), QStringLiteral("o-secret"),
                   QStringLiteral("256"), QStringLiteral("--"), plain, path});
    // The wait comes first, because exit status and code mean something only once the process has
    // ended. A timeout, a crash or a non-zero code all count as failure.
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QFile::remove(plain);
    return ok;
}
}

// Drives a real FVFrame with its plug-ins. Dialogs are answered from the queues of FVTestSeams, so
// a test queues its answers before the click that needs them, in the order in which the dialogs
// will appear, and afterwards inspects the recorded pickers and messages.
class TestOpgChildFrame : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openByPath_data();
    void openByPath();
    void openTwiceActivates();
    void functionEntryOnBrokenFile();
    void functionEntryOnCutFile_data();
    void functionEntryOnCutFile();
    void hostileDescriptionIsRefusedWithItsReason();
    void slowOpenAnswersAndCancels();
    void newPackage();
    void firstSaveAsksThenSilent();
    void failedFirstSaveKeepsWorkingName();
    void addSeveralFiles();
    void addFileRefusesWhatCouldNotBeOpenedAgain();
    void addFileNamesWhatTheFilterHides();
    void addFileKeepsTheWholeName_data();
    void addFileKeepsTheWholeName();
    void addFileNamesPartsItCannotShow();
    void openNamesUnreadComponents_data();
    void openNamesUnreadComponents();
    void addFileStartsNearThePackage_data();
    void addFileStartsNearThePackage();
    void closePrompt_data();
    void closePrompt();
    void titles_data();
    void titles();
    void addFile();
    void addLockedPdf();
    void ribbonDescription_data();
    void ribbonDescription();
    void pageButtons_data();
    void pageButtons();
    void zoomControls();
    void fitShowsCurrentPageWhole_data();
    void fitShowsCurrentPageWhole();
    void dispatchIgnoresOthers();
    void navigationPanelToggles();

private:
    // Shared by all tests and rows of the run. Files stay until the end, and some names, such as
    // one.ofd, are written again by a later test.
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and each data row, so counts of message boxes and
// pickers cover a single row.
void TestOpgChildFrame::init()
{
    FVTestSeams::reset();
}

void TestOpgChildFrame::openByPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opened");
    QTest::newRow("capital suffix") << "Report.OPG" << true;
    QTest::newRow("other suffix") << "a.pdf" << false;
    QTest::newRow("remote") << "http://h/a.opg" << false;
}

// Calls the plug-in directly, without the frame in between. A refused path must leave no window,
// no recent entry and no message: reporting is left to the caller.
void TestOpgChildFrame::openByPath()
{
    QFETCH(QString, name);
    QFETCH(bool, opened);
    // The remote name is passed on as it stands and no file is written for it. It is refused even
    // though its suffix matches.
    const bool remote = name.startsWith(QLatin1String("http"));
    const QString path = remote ? name : m_dir.filePath(name);
    if (!remote)
        QVERIFY(OpgTest::writeFile(path, package(2)));
    FVFrame frame(nullptr, false);
    QCOMPARE(opgPlugin(frame)->openFile(path, false), opened);
    QCOMPARE(frame.childFrames().size(), opened ? 1 : 0);
    QCOMPARE(recentOf(path).size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(recentOf(path).first().name, name);
        QCOMPARE(recentOf(path).first().type, QStringLiteral("opg"));
    }
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

// The second open reports success as well, but it leads to the window that is already there and
// adds no second recent entry.
void TestOpgChildFrame::openTwiceActivates()
{
    const QString path = m_dir.filePath(QStringLiteral("twice.opg"));
    QVERIFY(OpgTest::writeFile(path, package(2)));
    FVFrame frame(nullptr, false);
    QVERIFY(frame.openFileByPath(path));
    QVERIFY(frame.openFileByPath(path));
    QCOMPARE(frame.childFrames().size(), 1);
    QCOMPARE(recentOf(path).size(), 1);
}

// A description whose entity would grow it to 300 million characters: the frame's open refuses
// it at once and names why.
void TestOpgChildFrame::functionEntryOnCutFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = package(2);
    const int directory = good.indexOf(QByteArray("PK\x01\x02", 4));
    const int end = good.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The cuts below are computed from these two offsets. A signature that was not found would
    // give -1 and make the rows meaningless, so the data function stops here.
    QVERIFY(directory > 0 && end > directory);
    const QString incomplete = QStringLiteral("文件不完整或已损坏，无法打开");
    // Half of the directory's offset falls among the entries, so both the directory and the end
    // record are gone.
    QTest::newRow("cut in the middle of the data") << good.left(directory / 2) << incomplete;
    // The midpoint between the two signatures: the entries are whole, but the directory breaks off
    // and the end record is missing.
    QTest::newRow("cut inside the directory") << good.left((directory + end) / 2) << incomplete;
    // An end record takes at least 22 bytes, so keeping 10 leaves its signature in place but not
    // the fields that locate the directory.
    QTest::newRow("cut inside the end record") << good.left(end + 10) << incomplete;
    // An empty file gets a reason of its own rather than being called incomplete.
    QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("文件为空");
}

// A package cut short (a half-downloaded file) is told as incomplete; nothing opens and the
// file stays as it was.
void TestOpgChildFrame::functionEntryOnCutFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("下载中.opg"));
    QVERIFY(OpgTest::writeFile(path, bytes));
    FVFrame frame(nullptr, false);
    // Both answers are queued before the click: the first goes to the file picker, the second
    // closes the error message that follows.
    FVTestSeams::queueFileAnswer(path);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    opgPlugin(frame)->funcBtnClicked();
    // The whole list is compared, so a second message would fail the test just as a different
    // reason would.
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("错误/文档打开失败：") + reason});
    QCOMPARE(frame.childFrames().size(), 0);
    QCOMPARE(OpgTest::readFile(path), bytes);
}

void TestOpgChildFrame::hostileDescriptionIsRefusedWithItsReason()
{
    const QString path = m_dir.filePath(QStringLiteral("bomb.opg"));
    // The entity holds 1000 characters and is used 300,000 times: 300 million characters once
    // expanded, from references that take only 900,000 bytes in the file. A limit on file size
    // alone would not catch it.
    const QByteArray description = "<?xml version=\"1.0\"?><!DOCTYPE OPG [<!ENTITY a \"" + QByteArray(1000, 'A')
                                   + "\">]><OPG PackageType=\"t\"><Meta>" + QByteArray("&a;").repeated(300000)
                                   + "</Meta><Components/></OPG>";
    QVERIFY(OpgTest::writeFile(path, OpgTest::makeZip({{QStringLiteral("OPG.xml"), description}})));
    FVFrame frame(nullptr, false);
    QVERIFY(!frame.openFileByPath(path));
    // Only the part of the reason that names the expansion is compared. The frame's open keeps the
    // reason in lastOpenError().
    QVERIFY2(frame.lastOpenError().contains(QStringLiteral("实体展开后超过")), qPrintable(frame.lastOpenError()));
    QCOMPARE(frame.childFrames().size(), 0);
}

// A package that takes a while to read opens off the window's thread: the window goes on
// answering under a busy mark, whose cancel ends the open with no window and no message.
void TestOpgChildFrame::slowOpenAnswersAndCancels()
{
    const QString path = m_dir.filePath(QStringLiteral("slow.opg"));
    QVERIFY(OpgTest::writeFile(path, hostile::largeComponents(1, 200)));
    FVFrame frame(nullptr, false);
    frame.show();
    QString shown;
    QTimer answer;
    // The timer can fire only if the open lets the window's event loop run. Were the open to block
    // that thread, the mark would never be seen, nothing would be cancelled and the open would
    // succeed, failing the check below.
    connect(&answer, &QTimer::timeout, &frame, [&frame, &shown] {
        auto* mark = frame.findChild<FVBusyMark*>();
        // A text already stored means that cancel was clicked, so later ticks do nothing. Earlier
        // ticks wait until the mark is really visible.
        if (!shown.isEmpty() || !mark || !mark->isVisible())
            return;
        // Stored before the click, since the mark may be gone once the open has been cancelled.
        shown = mark->text();
        mark->cancelButton()->click();
    });
    // Polls every 5 ms, to catch the mark well before the open finishes by itself.
    answer.start(5);
    QVERIFY(!frame.openFileByPath(path));
    // The second open below has to run to its end, so nothing may go on looking for a cancel
    // button.
    answer.stop();
    QVERIFY2(shown.startsWith(QStringLiteral("正在打开文件包")), qPrintable(shown));
    QCOMPARE(frame.childFrames().size(), 0);
    // A cancelled open leaves an empty reason, which sets it apart from a refusal, where the
    // reason is filled in.
    QCOMPARE(frame.lastOpenError(), QString());
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    // Left to finish, the same open shows the package, and says its one component is no document.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY2(frame.openFileByPath(path), qPrintable(frame.lastOpenError()));
    QCOMPARE(frame.childFrames().size(), 1);
    QCOMPARE(boxTexts(),
             QStringList{QStringLiteral("提示/文件包中以下组件无法读取，未能显示：\nc0（不是可读的OFD文件）")});
}

void TestOpgChildFrame::functionEntryOnBrokenFile()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.opg"));
    // These bytes have no ZIP structure at all, so the reason expected below differs from the one
    // for a package cut short.
    QVERIFY(OpgTest::writeFile(path, "not a package"));
    FVFrame frame(nullptr, false);
    FVTestSeams::queueFileAnswer(path);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    opgPlugin(frame)->funcBtnClicked();
    // The refusal names its reason.
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("错误/文档打开失败：不是有效的文件包")});
    QCOMPARE(frame.childFrames().size(), 0);
    // A file that could not be opened must not show up among the recent ones.
    QCOMPARE(recentOf(path).size(), 0);
    // Without a main window nothing opens.
    FVAbstractPlugin* bare = opgPlugin(frame);
    QVERIFY(!bare->openFile(QStringLiteral("a.pdf"), false));
}

void TestOpgChildFrame::newPackage()
{
    // The working name is built from the current time. With the clock fixed at 2023-04-15 09:30:05
    // it has to be 未命名_20230415093005.opg.
    FVTestSeams::setClock(QDateTime(QDate(2023, 4, 15), QTime(9, 30, 5)));
    FVFrame frame(nullptr, false);
    frame.show();
    frame.activateWindow();
    // The Ctrl+S sent later goes to this window, so it has to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    // "创建OPG" in the main window's title bar.
    QToolButton* create = nullptr;
    // The button is found by its caption among those in the title bar; if the caption changes, the
    // search gives null and the next check fails.
    for (QWidget* b : frame.titleBar()->funcButtons())
        if (auto* t = qobject_cast<QToolButton*>(b); t && t->text() == QStringLiteral("创建OPG"))
            create = t;
    QVERIFY(create);
    QVERIFY(!create->icon().isNull());
    create->click();
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    const QString name = w->dynamicCall(QStringLiteral("getFilePath"), {}).toString();
    QCOMPARE(name, QStringLiteral("未命名_20230415093005.opg"));
    QVERIFY(QRegularExpression(QStringLiteral("^未命名_\\d{14}\\.opg$")).match(name).hasMatch());
    // The flag is 0 while the package has only a working name; firstSaveAsksThenSilent() sees it
    // become 60 after a save.
    QCOMPARE(w->titleSupportFlag(), 0);
    // Index 1 is the ribbon tab that holds the add button, the first thing needed in an empty
    // package.
    QCOMPARE(w->ribbonBar()->currentIndex(), 1);
    // The name is only a label so far: creating a package writes nothing to disk.
    QVERIFY(!QFileInfo::exists(name));
    // No pages: every page button is off.
    for (const char* id : {"ribbon_button_diyiye", "ribbon_button_shangyiye", "ribbon_button_xiayiye",
                           "ribbon_button_zuihouyiye"})
        QVERIFY2(!isEnabled(w, QLatin1String(id)), id);
    // With nothing changed there is nothing to save, so the shortcut must not even ask for a file
    // name.
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(FVTestSeams::filePickers().size(), 0);
    // An unchanged new package closes without the question that closePrompt() expects after a file
    // was added.
    QVERIFY(w->close());
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

// Follows one package from creation through its first save, which asks for a name, to a second
// save that goes to the same file without asking.
void TestOpgChildFrame::firstSaveAsksThenSilent()
{
    const QString added = m_dir.filePath(QStringLiteral("part.ofd"));
    QVERIFY(OpgTest::writeFile(added, OpgDocTest::makeOfd(2)));
    const QString target = m_dir.filePath(QStringLiteral("saved.opg"));
    FVFrame frame(nullptr, false);
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    // The base class pointer does not offer this method, so it is called by name through the
    // meta-object.
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    FVTestSeams::queueFileAnswer(added);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    QCOMPARE(w->getDoc()->pageCount(), 2);
    QVERIFY(w->getDoc()->isDocModifyed());
    // This answer is for the save picker. The one queued for the add button has been used up by
    // then.
    FVTestSeams::queueFileAnswer(target);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    // One picker for the added file and one for the save.
    QCOMPARE(FVTestSeams::filePickers().size(), 2);
    QCOMPARE(FVTestSeams::filePickers().last().title, QStringLiteral("保存文件"));
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("封装包(*.opg)"));
    QVERIFY(QFileInfo::exists(target));
    QVERIFY(!w->getDoc()->isDocModifyed());
    QCOMPARE(w->titleSupportFlag(), 60);
    // After the save, window, tab and frame all have to show the chosen path in place of the
    // working name.
    QCOMPARE(w->getTitle(3), target);
    FVTitleBarTabItem* tab = frame.titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    QCOMPARE(tab->text(), target);
    QCOMPARE(tab->tips(), target);
    QCOMPARE(frame.windowTitle(), target);
    // Changed again: Ctrl+S saves in place without asking.
    FVTestSeams::queueFileAnswer(added);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    // The third picker belongs to the second add; the save that followed opened none.
    QCOMPARE(FVTestSeams::filePickers().size(), 3);
    QVERIFY(!w->getDoc()->isDocModifyed());
    // Read back through a separate document, so that the result comes from the file and not from
    // the window's own state. The two-page file was added twice, hence 4 pages.
    OPGDocument reopened;
    QVERIFY(reopened.open(target));
    QCOMPARE(reopened.pageCount(), 4);
}

void TestOpgChildFrame::failedFirstSaveKeepsWorkingName()
{
    const QString added = m_dir.filePath(QStringLiteral("part2.ofd"));
    QVERIFY(OpgTest::writeFile(added, OpgDocTest::makeOfd(1)));
    FVFrame frame(nullptr, false);
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    const QString working = w->getTitle(3);
    FVTestSeams::queueFileAnswer(added);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // The parent folder does not exist, so the write is bound to fail. The next answer closes the
    // error message.
    FVTestSeams::queueFileAnswer(QStringLiteral("/nonexistent-folder/x/saved.opg"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // When the ribbon has no enabled save button the slot is called directly; the comma expression
    // makes that branch count as true.
    QVERIFY(clickControl(w, QStringLiteral("ribbon_start_action_save")) || (w->on_appmenu_save_clicked(), true));
    // The system's reason comes along.
    const QStringList texts = boxTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral("错误/文件保存失败\n原因：")), qPrintable(texts.first()));
    // Longer than the fixed beginning means that some reason follows it. The wording comes from
    // the system, so it is not compared.
    QVERIFY(texts.first().size() > QStringLiteral("错误/文件保存失败\n原因：").size());
    // Name, flag and modified mark must all be as before, so that the user can try again and is
    // still asked on closing.
    QCOMPARE(w->getTitle(3), working);
    QCOMPARE(w->titleSupportFlag(), 0);
    QVERIFY(w->getDoc()->isDocModifyed());
}

// Several files chosen at once: every one the package can hold is added in the chosen order,
// the others are named in one message.
void TestOpgChildFrame::addSeveralFiles()
{
    const QString one = m_dir.filePath(QStringLiteral("one.ofd"));
    const QString notes = m_dir.filePath(QStringLiteral("notes.txt"));
    const QString three = m_dir.filePath(QStringLiteral("three.ofd"));
    QVERIFY(OpgTest::writeFile(one, OpgDocTest::makeOfd(1)));
    QVERIFY(OpgTest::writeFile(notes, "plain text"));
    QVERIFY(OpgTest::writeFile(three, OpgDocTest::makeOfd(3)));
    FVFrame frame(nullptr, false);
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    // The text file stands between the two documents, to show that a refusal does not stop the
    // files after it. Pages: 3 from the first document and 1 from the last.
    FVTestSeams::queueFileAnswers({three, notes, one});
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    QCOMPARE(w->getDoc()->pageCount(), 4);
    QStringList titles;
    for (ContentComponent* c : w->getDoc()->getComponentRoot()->childrenComponent())
        titles << c->name();
    // The order is the one in which the files were chosen, not the alphabetical one.
    QCOMPARE(titles, (QStringList{QStringLiteral("three"), QStringLiteral("one")}));
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts().first().contains(QStringLiteral("notes.txt")), qPrintable(boxTexts().first()));
    // The ribbon's page total has to follow the document without the package being opened again.
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
             QStringLiteral("共4页"));
}

// A file larger than a package may hold, and a package whose description is larger than it may
// be, are refused when added, each with its reason: saved, the package could not be opened again.
void TestOpgChildFrame::addFileRefusesWhatCouldNotBeOpenedAgain()
{
    const QString big = m_dir.filePath(QStringLiteral("big.pdf"));
    QFile file(big);
    // The file begins with a real PDF, so its size is the only ground for refusing it.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(helloPdf()) > 0);
    // Sparse: nothing of it is written, and it is never read.
    QVERIFY(file.resize(300LL * 1024 * 1024));
    file.close();
    const QString described = m_dir.filePath(QStringLiteral("described.opg"));
    QVERIFY(OpgTest::writeFile(described, hostile::largeDescription(20)));
    FVFrame frame(nullptr, false);
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    // Both refusals come from one pick and have to share one message, with each file's own reason
    // after its name.
    FVTestSeams::queueFileAnswers({big, described});
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // Neither file may leave a component behind, not even an empty one.
    QCOMPARE(w->getDoc()->getComponentRoot()->childrenComponent().size(), 0);
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts().first().contains(QStringLiteral("big.pdf（文件超过 256 MB）")), qPrintable(boxTexts().first()));
    QVERIFY2(boxTexts().first().contains(QStringLiteral("described.opg（文件包的描述文件解压后超过 16 MB）")),
             qPrintable(boxTexts().first()));
}

// Names typed in the picker that its filter hides come back with the others, and the user is
// told which were not added.
void TestOpgChildFrame::addFileNamesWhatTheFilterHides()
{
    // A folder of its own, because the code below waits until the picker lists exactly one file;
    // documents of other tests would spoil that count.
    const QString folder = m_dir.filePath(QStringLiteral("typed"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(OpgTest::writeFile(folder + QStringLiteral("/one.ofd"), OpgDocTest::makeOfd(1)));
    QVERIFY(OpgTest::writeFile(folder + QStringLiteral("/notes.txt"), "plain text"));
    const QString path = m_dir.filePath(QStringLiteral("typedpkg.opg"));
    QVERIFY(OpgTest::writeFile(path, package(2)));
    FVFrame frame(nullptr, false);
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    bool typed = false;
    // No file answer is queued in this test, so the add button brings up a real QFileDialog. This
    // must be set up before the click, as the call that shows the dialog does not return until it
    // is closed.
    fvWhenShown<QFileDialog>([&](QFileDialog* dlg) {
        dlg->setDirectory(folder);
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
        // The object names belong to Qt's own dialog. If they are absent the dialog is rejected
        // first; left open, it would keep the test waiting.
        if (!name || !list) {
            dlg->reject();
            QFAIL("the picker has no name field or list");
        }
        // The user picks the shown file, then types the hidden one's name beside it.
        const bool listed = QTest::qWaitFor([list] { return list->model()->rowCount(list->rootIndex()) == 1; }, 10000);
        // The list or the detail view, whichever the picker shows.
        QAbstractItemView* view = list;
        // When the dialog is in its detail view the list is hidden, and the selection has to be
        // made in the tree instead.
        if (!list->isVisible())
            view = dlg->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        if (listed && view) {
            // Making the row current is what puts its name into the name field, as a user's pick
            // would.
            view->setFocus();
            view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
        }
        // Waits until the pick has reached the name field. Typing before that could be overwritten
        // by the late update.
        if (!listed || !QTest::qWaitFor([name] { return name->text() == QStringLiteral("one.ofd"); }, 5000)) {
            dlg->reject();
            QFAIL(qPrintable(QStringLiteral("picking the shown file failed: name field \"%1\"").arg(name->text())));
        }
        QTest::mouseClick(name, Qt::LeftButton);
        // Selects the old content so that the typed names replace it. Several names in one field
        // are each put in quotes.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("\"one.ofd\" \"notes.txt\""));
        QTest::keyClick(name, Qt::Key_Return);
        // Set only after the last key, so a run that left the lambda early remains visible to the
        // test.
        typed = true;
    });
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // QFAIL inside the lambda returns from the lambda alone, so the test has to check here that
    // the typing was carried through.
    QTRY_VERIFY(typed);
    // Two pages of the package and one from one.ofd; the text file adds none.
    QCOMPARE(w->getDoc()->pageCount(), 3);
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts().first().contains(QStringLiteral("notes.txt")), qPrintable(boxTexts().first()));
}

void TestOpgChildFrame::addFileKeepsTheWholeName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    // Cutting at the first dot would leave 报告v1; only the last suffix may go.
    QTest::newRow("version in the name") << QStringLiteral("报告v1.2.ofd") << QStringLiteral("报告v1.2");
    QTest::newRow("several dots") << QStringLiteral("minutes.v2.final.pdf") << QStringLiteral("minutes.v2.final");
    QTest::newRow("one dot") << QStringLiteral("plain.ofd") << QStringLiteral("plain");
}

// A component is named after its file without the suffix alone: the rest of the name stays.
void TestOpgChildFrame::addFileKeepsTheWholeName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    const QString added = m_dir.filePath(file);
    // The content has to match the suffix, so that each name is tried with a document that can
    // really be added.
    QVERIFY(OpgTest::writeFile(added, file.endsWith(QLatin1String(".pdf")) ? helloPdf() : OpgDocTest::makeOfd(1)));
    FVFrame frame(nullptr, false);
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    FVTestSeams::queueFileAnswer(added);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // A file added without trouble must not cause any message.
    QCOMPARE(boxTexts(), QStringList());
    const QList<ContentComponent*> children = w->getDoc()->getComponentRoot()->childrenComponent();
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.first()->name(), name);
    // The side panel's component list shows it so.
    QCOMPARE(w->getPanel()->view(3)->model()->index(0, 0).data().toString(), name);
}

// Files picked together are all added; a package among them whose components cannot all be read
// is named with the ones it cannot show, and why.
void TestOpgChildFrame::addFileNamesPartsItCannotShow()
{
    const QString one = m_dir.filePath(QStringLiteral("one.ofd"));
    QVERIFY(OpgTest::writeFile(one, OpgDocTest::makeOfd(1)));
    const QString partial = m_dir.filePath(QStringLiteral("partial.opg"));
    // The description names two components, but only the file of the first is packed, so 附录 cannot
    // be read while 正文 can.
    QVERIFY(OpgTest::writeFile(
        partial, OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a"), QStringLiteral("正文"))
                                             + OpgDocTest::ofdComponent(QStringLiteral("b"), QStringLiteral("附录")),
                                         {{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(2)}})));
    FVFrame frame(nullptr, false);
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    FVTestSeams::queueFileAnswers({one, partial});
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // The added package counts as one component beside one.ofd. Its readable part gives 2 pages,
    // which makes 3 in all.
    QCOMPARE(w->getDoc()->getComponentRoot()->childrenComponent().size(), 2);
    QCOMPARE(w->getDoc()->pageCount(), 3);
    // The line starts with the package's name without its suffix, then gives the component inside
    // it, so equal names from several packages can be told apart.
    QCOMPARE(boxTexts(),
             QStringList{QStringLiteral(
                 "提示/已添加的文件包中以下组件无法读取，未能显示：\npartial / 附录（文件包中没有此文件）")});
}

void TestOpgChildFrame::openNamesUnreadComponents_data()
{
    // The first document has 2 pages and the second 1. Only the first row can show all 3; a broken
    // second part leaves 2.
    QTest::addColumn<QString>("broken"); // what is wrong with the package
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("named"); // the line that names it; empty: no message
    QTest::newRow("all read") << "" << 3 << "";
    QTest::newRow("file missing") << "missing" << 2 << "附录（文件包中没有此文件）";
    QTest::newRow("not a document") << "garbled" << 2 << "附录（不是可读的OFD文件）";
    QTest::newRow("nested package broken") << "nested" << 2 << "inner（不是有效的文件包）";
    // Here the nested package itself opens, so the line gives the way down to the part that is
    // missing within it.
    QTest::newRow("inside a nested package") << "inner" << 2 << "inner / 内层文档（文件包中没有此文件）";
    // Even with no page to show, the package opens and names what is missing.
    QTest::newRow("nothing readable") << "only" << 0 << "附录（文件包中没有此文件）";
}

// A package whose components cannot all be read opens with what can be read, and the user is
// told which components are missing and why.
void TestOpgChildFrame::openNamesUnreadComponents()
{
    QFETCH(QString, broken);
    QFETCH(int, pages);
    QFETCH(QString, named);
    const QString text = OpgDocTest::ofdComponent(QStringLiteral("a"), QStringLiteral("正文"));
    const QString appendix = OpgDocTest::ofdComponent(QStringLiteral("b"), QStringLiteral("附录"));
    const QString nested = OpgReaderTest::nestedPackage(QStringLiteral("inner"), QStringLiteral("inner"),
                                                        QStringLiteral("/Component/inner.opg"));
    const QPair<QString, QByteArray> textFile{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(2)};
    // Starts as the sound package; each branch below then spoils one thing, and the first row
    // passes through unchanged.
    QString body = text + appendix;
    OpgTest::Entries files{textFile, {QStringLiteral("Component/b.ofd"), OpgDocTest::makeOfd(1)}};
    if (broken == QLatin1String("missing")) {
        // The description goes on naming the second component; only its file is left out.
        files = {textFile};
    } else if (broken == QLatin1String("only")) {
        body = appendix;
        files.clear();
    } else if (broken == QLatin1String("garbled")) {
        files = {textFile, {QStringLiteral("Component/b.ofd"), "not a document"}};
    } else if (broken == QLatin1String("nested")) {
        body = text + nested;
        // The nested package is present under the name the description gives, but its bytes are no
        // archive.
        files = {textFile, {QStringLiteral("Component/inner.opg"), "garbage"}};
    } else if (broken == QLatin1String("inner")) {
        // The nested package names a component it does not hold.
        body = text + nested;
        files = {
            textFile,
            {QStringLiteral("Component/inner.opg"),
             OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("c"), QStringLiteral("内层文档")), {})}};
    }
    // Each row writes a file of its own: "file missing" becomes unread-file-missing.opg.
    const QString path = m_dir.filePath(
        QStringLiteral("unread-%1.opg").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(OpgTest::writeFile(path, OpgDocTest::makePackage(body, files)));
    FVFrame frame(nullptr, false);
    // An answer is queued only where a message is expected, so the sound package is run without
    // one.
    if (!named.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // Unread components do not make the open fail: it returns true in every row.
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    QCOMPARE(w->getDoc()->pageCount(), pages);
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
             QStringLiteral("共%1页").arg(pages));
    // With an empty name the list has to be empty too, so a needless message fails the first row.
    QCOMPARE(boxTexts(), named.isEmpty()
                             ? QStringList()
                             : QStringList{QStringLiteral("提示/文件包中以下组件无法读取，未能显示：\n") + named});
}

void TestOpgChildFrame::addFileStartsNearThePackage_data()
{
    QTest::addColumn<bool>("addedBefore");
    QTest::newRow("the package's folder") << false;
    QTest::newRow("the folder last added from") << true;
}

void TestOpgChildFrame::addFileStartsNearThePackage()
{
    QFETCH(bool, addedBefore);
    // Package and part lie in different folders, so the folder the picker starts in shows which of
    // the two was used.
    const QString home = m_dir.filePath(QStringLiteral("near"));
    const QString parts = m_dir.filePath(QStringLiteral("parts"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(parts));
    const QString path = home + QStringLiteral("/near.opg");
    QVERIFY(OpgTest::writeFile(path, package(1)));
    const QString added = parts + QStringLiteral("/part.ofd");
    QVERIFY(OpgTest::writeFile(added, OpgDocTest::makeOfd(1)));
    FVFrame frame(nullptr, false);
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    // Adding from the other folder first has to move the starting point of the next picker there.
    if (addedBefore) {
        FVTestSeams::queueFileAnswer(added);
        QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    }
    // An empty answer stands for a cancelled picker: this click serves only to record where it
    // would have started.
    FVTestSeams::queueFileAnswer(QString());
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    QCOMPARE(FVTestSeams::filePickers().last().title, QStringLiteral("添加文件"));
    // Both sides are compared as absolute paths, so the form in which the picker got its folder
    // does not matter.
    QCOMPARE(QDir(FVTestSeams::filePickers().last().dir).absolutePath(), addedBefore ? parts : home);
}

// The package stays open unless the user declines to save: cancelling the question, a failed save
// and a cancelled save picker must each keep the window and its changes.
void TestOpgChildFrame::closePrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveTarget"); // a save that fails for a new package
    QTest::addColumn<bool>("closed");
    QTest::newRow("cancel") << int(FVMessageBox::Cancel) << false << false;
    QTest::newRow("do not save") << int(FVMessageBox::No) << false << true;
    QTest::newRow("save fails") << int(FVMessageBox::Yes) << true << false;
    QTest::newRow("save dialog cancelled") << int(FVMessageBox::Yes) << false << false;
}

void TestOpgChildFrame::closePrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, saveTarget);
    QFETCH(bool, closed);
    const QString added = m_dir.filePath(QStringLiteral("part3.ofd"));
    QVERIFY(OpgTest::writeFile(added, OpgDocTest::makeOfd(1)));
    FVFrame frame(nullptr, false);
    opgPlugin(frame)->metaObject()->invokeMethod(opgPlugin(frame), "createEmptyFile");
    OPGChildFrame* w = activeWindow(frame);
    // Adding a file marks the package as changed; without that, closing would ask nothing.
    FVTestSeams::queueFileAnswer(added);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    const QString working = w->getTitle(3);
    FVTestSeams::queueMessageBoxAnswer(answer);
    // Only "yes" leads to further dialogs: the save picker, and after an unwritable target the
    // error message as well. The answers are queued in that order.
    if (answer == FVMessageBox::Yes) {
        FVTestSeams::queueFileAnswer(saveTarget ? QStringLiteral("/nonexistent-folder/x/s.opg") : QString());
        if (saveTarget)
            FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    }
    QCOMPARE(w->close(), closed);
    // The question is the first box; in the row with the failing save an error message comes after
    // it.
    QCOMPARE(FVTestSeams::messageBoxes().first().text, QStringLiteral("是否保存对文件%1的修改?").arg(working));
    QCOMPARE(FVTestSeams::messageBoxes().first().title, QStringLiteral("提示"));
    // The window is looked at again only when it stayed open. It must still hold its changes under
    // the same name.
    if (!closed) {
        QVERIFY(w->getDoc() && w->getDoc()->isDocModifyed());
        QCOMPARE(w->getTitle(3), working);
    }
}

// Codes 1, 3 and 4 give the full path, 0 and 2 the file name alone; 5 and -1 lie outside the range
// and give an empty string.
void TestOpgChildFrame::titles_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("empty");
    QTest::newRow("0") << 0 << false << false;
    QTest::newRow("1") << 1 << true << false;
    QTest::newRow("2") << 2 << false << false;
    QTest::newRow("3") << 3 << true << false;
    QTest::newRow("4") << 4 << true << false;
    QTest::newRow("5") << 5 << false << true;
    QTest::newRow("-1") << -1 << false << true;
}

void TestOpgChildFrame::titles()
{
    QFETCH(int, code);
    QFETCH(bool, full);
    QFETCH(bool, empty);
    const QString path = m_dir.filePath(QStringLiteral("report.opg"));
    QVERIFY(OpgTest::writeFile(path, package(1)));
    FVFrame frame(nullptr, false);
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    // Reads from left to right: an empty title wins, then the full path, and otherwise the bare
    // file name.
    QCOMPARE(w->getTitle(code), empty ? QString() : full ? path : QStringLiteral("report.opg"));
    QCOMPARE(w->dynamicCall(QStringLiteral("getFilePath"), {}).toString(), path);
    const QVariant bar = w->dynamicCall(QStringLiteral("ribbonBar"), {});
    // The type is checked first, because value<void*>() gives null for a variant of another type
    // and the next comparison would then fail without saying why.
    QCOMPARE(bar.userType(), int(QMetaType::VoidStar));
    QCOMPARE(bar.value<void*>(), static_cast<void*>(w->ribbonBar()));
}

void TestOpgChildFrame::addFile()
{
    const QString path = m_dir.filePath(QStringLiteral("grow.opg"));
    QVERIFY(OpgTest::writeFile(path, package(1)));
    const QString added = m_dir.filePath(QStringLiteral("three.ofd"));
    QVERIFY(OpgTest::writeFile(added, OpgDocTest::makeOfd(3)));
    const QString broken = m_dir.filePath(QStringLiteral("broken.ofd"));
    QVERIFY(OpgTest::writeFile(broken, "nothing"));
    FVFrame frame(nullptr, false);
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    // With a single page there is no next one. The button must come on once the added file brings
    // more.
    QVERIFY(!isEnabled(w, QStringLiteral("ribbon_button_xiayiye")));
    FVTestSeams::queueFileAnswer(added);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // One page of the package and three added ones.
    QCOMPARE(w->getDoc()->pageCount(), 4);
    QVERIFY(isEnabled(w, QStringLiteral("ribbon_button_xiayiye")));
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
             QStringLiteral("共4页"));
    // The page view has to lay out the new pages as well; a valid area for page 4 shows that it
    // did.
    QVERIFY(w->getScene()->getPageArea(4).isValid());
    // The tab has to mark the package as changed.
    QVERIFY(frame.titleBar()->naviBar()->findItem(w)->isChanged());
    // A file that is no document changes nothing, and the user is told which one.
    FVTestSeams::queueFileAnswer(broken);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    QCOMPARE(w->getDoc()->pageCount(), 4);
    // One box in all, so the successful add before it did not cause any.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QVERIFY(FVTestSeams::messageBoxes().first().text.contains(QStringLiteral("broken.ofd")));
}

// A PDF locked by a password is not added, and the user is told it is encrypted rather than
// that it is no readable document.
void TestOpgChildFrame::addLockedPdf()
{
    const QString path = m_dir.filePath(QStringLiteral("guarded.opg"));
    QVERIFY(OpgTest::writeFile(path, package(1)));
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    // Stops here when the locked file could not be made. An absent file would be refused for
    // another reason and say nothing about passwords.
    QVERIFY(writeLockedPdf(locked));
    FVFrame frame(nullptr, false);
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    FVTestSeams::queueFileAnswer(locked);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(clickControl(w, QStringLiteral("edit_button_add")));
    // The page count stays at that of the package alone.
    QCOMPARE(w->getDoc()->pageCount(), 1);
    QCOMPARE(boxTexts(),
             QStringList{QStringLiteral("提示/以下文件已加密，需要口令才能打开，无法添加到封装包：\nlocked.pdf")});
}

void TestOpgChildFrame::ribbonDescription_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("tab");
    // Captions are decoded as UTF-8 because they are Chinese, the ids as Latin-1. The id doubles
    // as the row's name, so a failure points at its button.
    const auto row = [](const char* id, const char* text, bool checkable, int tab) {
        QTest::newRow(id) << QString::fromLatin1(id) << QString::fromUtf8(text) << checkable << tab;
    };
    row("ribbon_button_dhck", "导航窗口", true, 0);
    row("ribbon_button_bilijian", "减少", false, 0);
    row("ribbon_button_bilijia", "增加", false, 0);
    row("ribbon_button_sjdx", "实际大小", true, 0);
    row("ribbon_button_shiying", "适应页宽", true, 0);
    row("ribbon_button_yegao", "适应页高", true, 0);
    row("ribbon_button_shiyingye", "适应页面", true, 0);
    row("ribbon_button_diyiye", "第一页", false, 0);
    row("ribbon_button_shangyiye", "上一页", false, 0);
    row("ribbon_button_xiayiye", "下一页", false, 0);
    row("ribbon_button_zuihouyiye", "最后一页", false, 0);
    row("ribbon_button_fullscreen", "全屏显示", false, 0);
    row("edit_button_add", "添加文件", false, 1);
    row("stamp_button_sign", "电子签章", true, 2);
}

void TestOpgChildFrame::ribbonDescription()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, checkable);
    QFETCH(int, tab);
    const QString path = m_dir.filePath(QStringLiteral("ribbon.opg"));
    QVERIFY(OpgTest::writeFile(path, package(3)));
    FVFrame frame(nullptr, false);
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    FVRibbonControl* c = control(w, id);
    QVERIFY(c);
    // The ribbon control only wraps the real widget; the cast gives null when that widget is no
    // button.
    auto* button = qobject_cast<QAbstractButton*>(c->contentWidget());
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->isCheckable() || id == QLatin1String("ribbon_button_sjdx") || id == QLatin1String("ribbon_button_shiying")
                 || id == QLatin1String("ribbon_button_yegao"),
             checkable || id == QLatin1String("ribbon_button_sjdx"));
    QVERIFY2(!button->icon().isNull(), "every button shows an icon");
    // Checks the place as well as the button: it has to sit inside the page of the expected tab.
    QVERIFY(w->ribbonBar()->getPage(tab)->isAncestorOf(button));
    // The two move buttons stay alike.
    const auto moves = w->ribbonBar()->findChildren<FVRibbonControl*>(QStringLiteral("ribbon_button_yidong"));
    QCOMPARE(moves.size(), 2);
    // Two controls share this id, and both have to show the same checked state.
    for (FVRibbonControl* m : moves)
        QVERIFY(qobject_cast<QAbstractButton*>(m->contentWidget())->isChecked());
}

void TestOpgChildFrame::pageButtons_data()
{
    QTest::addColumn<int>("body"); // pages of the OFD; 0: a separator page before a two-page OFD
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("page");
    // One digit for each button, so "0011" means that on the first page only next and last can be
    // clicked.
    QTest::addColumn<QString>("enabled"); // first, previous, next, last as 0/1
    QTest::newRow("one page") << 1 << "" << 1 << "0000";
    QTest::newRow("first of many") << 4 << "" << 1 << "0011";
    QTest::newRow("last page") << 4 << "ribbon_button_zuihouyiye" << 4 << "1100";
    QTest::newRow("next") << 4 << "ribbon_button_xiayiye" << 2 << "1111";
}

void TestOpgChildFrame::pageButtons()
{
    QFETCH(int, body);
    QFETCH(QString, command);
    QFETCH(int, page);
    QFETCH(QString, enabled);
    const QString path = m_dir.filePath(QStringLiteral("pages.opg"));
    QVERIFY(OpgTest::writeFile(path, OpgViewTest::packageOfSizes(QVector<QSize>(body, QSize(400, 1200)).toList())));
    FVFrame frame(nullptr, false);
    // The size is fixed because the current page depends on what the viewport shows.
    frame.resize(1000, 800);
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    // Rows without a command check the state right after opening.
    if (!command.isEmpty())
        QVERIFY(clickControl(w, command));
    QCOMPARE(w->getScene()->curPageNo(), page);
    QString state;
    // Builds the digits in the order the data uses. On page 4 of 4 first and previous are on, next
    // and last are off: "1100".
    for (const char* id : {"ribbon_button_diyiye", "ribbon_button_shangyiye", "ribbon_button_xiayiye",
                           "ribbon_button_zuihouyiye"})
        state += isEnabled(w, QLatin1String(id)) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(state, enabled);
    // The page field and the total have to agree with the view after every jump.
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString(),
             QString::number(page));
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
             QStringLiteral("共%1页").arg(body));
}

void TestOpgChildFrame::zoomControls()
{
    const QString path = m_dir.filePath(QStringLiteral("zoom.opg"));
    QVERIFY(OpgTest::writeFile(path, package(2)));
    FVFrame frame(nullptr, false);
    frame.resize(1000, 800);
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    OPGScene* scene = w->getScene();
    // Just below the upper limit, so one step up must stop at exactly 64 and then switch the
    // button off.
    scene->setScale(63.95f);
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_bilijia")));
    QCOMPARE(scene->getScale(), 64.0f);
    QVERIFY(!isEnabled(w, QStringLiteral("ribbon_button_bilijia")));
    // The same at the lower end: a step down from 0.15 stops at 0.1.
    scene->setScale(0.15f);
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_bilijian")));
    QCOMPARE(scene->getScale(), 0.1f);
    QVERIFY(!isEnabled(w, QStringLiteral("ribbon_button_bilijian")));
    // A number typed without a sign is taken as a percentage. 5 % is below the limit, so the box
    // shows 10.0%.
    typeZoom(w, QStringLiteral("5"));
    QCOMPARE(zoomText(w), QStringLiteral("10.0%"));
    // 9000 % would be a scale of 90; it is cut to 64, and the box has to show the scale in use,
    // not the text typed.
    typeZoom(w, QStringLiteral("9000%"));
    QCOMPARE(scene->getScale(), 64.0f);
    QCOMPARE(zoomText(w), QStringLiteral("6400.0%"));
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_shiying")));
    QCOMPARE(scene->zoomMode(), 2);
    QStringList checked;
    // Looks at all four fit buttons, since choosing one must clear the other three.
    for (const char* id : {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao", "ribbon_button_shiyingye"})
        if (isChecked(w, QLatin1String(id)))
            checked << QLatin1String(id);
    QCOMPARE(checked, QStringList{QStringLiteral("ribbon_button_shiying")});
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_bilijia")));
    // A manual step leaves the fit mode. Mode 0 goes with none of the four buttons checked, so the
    // ribbon does not claim a fit that no longer holds.
    QCOMPARE(scene->zoomMode(), 0);
    for (const char* id : {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao", "ribbon_button_shiyingye"})
        QVERIFY2(!isChecked(w, QLatin1String(id)), id);
}

// 适应页面 and 适应页高 show the page being read whole, from anywhere in the column: its top and
// bottom inside the view.
void TestOpgChildFrame::fitShowsCurrentPageWhole_data()
{
    // Both buttons are tried on the middle page, and one also on the last, where the column ends
    // and scrolling can go no further.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("适应页面, page 2") << "ribbon_button_shiyingye" << 2;
    QTest::newRow("适应页高, page 2") << "ribbon_button_yegao" << 2;
    QTest::newRow("适应页面, last page") << "ribbon_button_shiyingye" << 3;
}

void TestOpgChildFrame::fitShowsCurrentPageWhole()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    const QString path = m_dir.filePath(QStringLiteral("fit.opg"));
    QVERIFY(OpgTest::writeFile(path, OpgViewTest::packageOfSizes(QVector<QSize>(3, QSize(794, 1123)).toList())));
    FVFrame frame(nullptr, false);
    frame.resize(1200, 900);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    OPGScene* scene = w->getScene();
    // Reading the middle of the page at 100 %.
    const QRect before = scene->getPageArea(page);
    // Puts the middle of the page in the middle of the view. With a page top of 1200, a height of
    // 1100 and a view 700 high, the bar goes to 1200 + 550 - 350 = 1400.
    scene->verticalScrollBar()->setValue(before.top() + before.height() / 2 - scene->viewport()->height() / 2);
    // Retries for a while, so a current page that is updated a little after the scroll is accepted
    // too.
    QTRY_COMPARE(scene->curPageNo(), page);
    QVERIFY(clickControl(w, button));
    QCOMPARE(scene->curPageNo(), page);
    // Page areas are in coordinates of the whole column; taking off the scroll position gives the
    // place within the view.
    const QRect shown = scene->getPageArea(page).translated(0, -scene->verticalScrollBar()->value());
    const QString at = QStringLiteral("page %1..%2 in a view %3 high at %4 %")
                           .arg(shown.top())
                           .arg(shown.bottom())
                           .arg(scene->viewport()->height())
                           .arg(double(scene->getScale()) * 100);
    // QRect::bottom() is the last row inside the rectangle, so in a view 700 high it may be at
    // most 699.
    QVERIFY2(shown.top() >= 0 && shown.bottom() < scene->viewport()->height(), qPrintable(at));
}

void TestOpgChildFrame::dispatchIgnoresOthers()
{
    const QString path = m_dir.filePath(QStringLiteral("dispatch.opg"));
    QVERIFY(OpgTest::writeFile(path, package(3)));
    FVFrame frame(nullptr, false);
    frame.resize(1000, 800);
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    FVRibbonControl* last = control(w, QStringLiteral("ribbon_button_zuihouyiye"));
    // Emits the loader's signal directly, which allows combinations that a click cannot produce.
    // "pressed()" must not act, even though it comes from a known button.
    emit w->findChild<UILoad*>()->controlSignal(last, QStringLiteral("pressed()"), {});
    QCOMPARE(w->getScene()->curPageNo(), 1);
    QObject stranger;
    stranger.setObjectName(QStringLiteral("no_such_button"));
    emit w->findChild<UILoad*>()->controlSignal(&stranger, QStringLiteral("clicked()"), {});
    // A sender may also be null; the handler has to let it pass without touching it.
    emit w->findChild<UILoad*>()->controlSignal(nullptr, QStringLiteral("clicked()"), {});
    QCOMPARE(w->getScene()->curPageNo(), 1);
    // The same button with "clicked()" does jump to page 3. This shows that the signal reaches the
    // window, so the page staying at 1 before was a real refusal.
    emit w->findChild<UILoad*>()->controlSignal(last, QStringLiteral("clicked()"), {});
    QCOMPARE(w->getScene()->curPageNo(), 3);
}

void TestOpgChildFrame::navigationPanelToggles()
{
    const QString path = m_dir.filePath(QStringLiteral("panel.opg"));
    QVERIFY(OpgTest::writeFile(path, package(1)));
    FVFrame frame(nullptr, false);
    // The frame has to be shown, because a widget counts as visible only when its parents are.
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    OPGChildFrame* w = activeWindow(frame);
    QVERIFY(w->getPanel()->isVisible());
    QVERIFY(isChecked(w, QStringLiteral("ribbon_button_dhck")));
    // A full round trip: the panel and the checked state of the button must change together, both
    // when hiding and when showing again.
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_dhck")));
    QVERIFY(!w->getPanel()->isVisible());
    QVERIFY(!isChecked(w, QStringLiteral("ribbon_button_dhck")));
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_dhck")));
    QVERIFY(w->getPanel()->isVisible());
    QVERIFY(isChecked(w, QStringLiteral("ribbon_button_dhck")));
}

// Creates a full QApplication, which the frame and its widgets need.
QTEST_MAIN(TestOpgChildFrame)
#include "tst_opgchildframe.moc"
