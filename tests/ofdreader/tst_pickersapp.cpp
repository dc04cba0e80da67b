// The file pickers as a daily reader meets them in the program's frame: where they start and what
// name they propose, that no save lands in a place the program removes by itself, that "否" to
// replacing a file returns to the picker, and that each "是否保存" of 退出 shows its document.
// Pickers and boxes are answered through the kit's seams; on the test display when the test
// command gives one (FV_TEST_DISPLAY).
#include "FVAttachedView.h"
#include "FVChildFrame.h"
#include "FVDialog.h"
#include "FVDocAttachedManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVPanelToolBar.h"
#include "FVPushButton.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVTreeWidget.h"
#include "OfdTestFixture.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "navipanel.h"
#include "xinput.h"

#include <fixdoc/fixdocument.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int pagesOf(const QString& path)
{
    auto doc = fixdoc::Document::open(path);
    return doc ? doc->pageCount() : -1;
}

QWidget* ribbonButton(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonControl* c = ofdtest::control(w, id);
    return c ? c->contentWidget() : nullptr;
}

// The window's close question while it is shown; null otherwise.
FVMessageBox* closePrompt(FVChildFrame* w)
{
    auto* box = w->findChild<FVMessageBox*>(QLatin1String(FVChildFrame::kClosePrompt), Qt::FindDirectChildrenOnly);
    return box && box->isVisible() ? box : nullptr;
}

QPushButton* buttonNamed(QWidget* box, const QString& text)
{
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}
} // namespace

class TestPickersApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void attachmentExportStaysOutOfPrivateFolder();
    void newDocumentProposesItsSourceName_data();
    void newDocumentProposesItsSourceName();
    void declinedReplaceReturnsToPicker();
    void openPickerStartsWhereTheUserIs_data();
    void openPickerStartsWhereTheUserIs();
    void exitShowsEachAskedDocument();

private:
    FVFixedChildFrame* open(std::unique_ptr<FVFrame>& frame, const QString& path);
    // "<kind><case>/" in the test's folder, made.
    QString caseDir(const QString& kind);
    static void insertBlankPage(FVFixedChildFrame* w);

    QTemporaryDir m_tmp;
    int m_case = 0;
};

void TestPickersApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The remembered folders are the test's own.
    qputenv("FV_DATA_DIR", m_tmp.filePath(QStringLiteral("data")).toUtf8());
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVOFDRead.so")));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestPickersApp::init()
{
    FVTestSeams::reset();
    ++m_case;
}

FVFixedChildFrame* TestPickersApp::open(std::unique_ptr<FVFrame>& frame, const QString& path)
{
    frame.reset(new FVFrame(nullptr, false));
    FVFixedChildFrame* w = fvOpenInShownFrame(*frame, path, QSize(1280, 900));
    if (w && !QTest::qWaitFor([w] { return w->getView() && !w->getView()->isRendering(); }, 30000))
        return nullptr;
    return w;
}

QString TestPickersApp::caseDir(const QString& kind)
{
    const QString dir = m_tmp.filePath(QStringLiteral("%1%2").arg(kind).arg(m_case));
    QDir().mkpath(dir);
    return dir;
}

void TestPickersApp::insertBlankPage(FVFixedChildFrame* w)
{
    QWidget* insert = ribbonButton(w, "page_button_insertempty");
    QVERIFY(insert);
    const int pages = w->getPageCount();
    bool inserted = false;
    fvWhenShown<FVDialog>([&](FVDialog* dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
        inserted = true;
    });
    QTest::mouseClick(insert, Qt::LeftButton);
    QVERIFY(inserted);
    QTRY_COMPARE(w->getPageCount(), pages + 1);
}

// 导出附件 proposes the attachment's own name in the document's folder, never the private copy the
// document keeps; a place inside that private folder is refused with words and the picker comes
// back, in the last folder saved to, with the same name.
void TestPickersApp::attachmentExportStaysOutOfPrivateFolder()
{
    const QString dir = caseDir(QStringLiteral("attach")), path = dir + "/doc.ofd";
    QVERIFY(writeBytes(path, ofdtest::ofdBytes(1)));
    {
        auto doc = fixdoc::Document::open(path);
        QVERIFY(doc && doc->addAttachment(QStringLiteral("报告.txt"), "hello") && doc->saveAs(path));
    }
    const QString saved = dir + "/saved";
    QVERIFY(QDir().mkpath(saved));
    FVGlobalManager::instance()->setLastSaveFilePath(saved);
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    QWidget* panel = fvNaviPanel(w);
    QVERIFY(panel);
    auto* bar = panel->findChild<FVPanelToolBar*>();
    QVERIFY(bar && bar->button(9));
    QTest::mouseClick(bar->button(9), Qt::LeftButton);
    auto* view = panel->findChild<FVAttachedView*>();
    QVERIFY(view);
    QTRY_COMPARE(view->tree()->topLevelItemCount(), 1);
    // The copy 打开 makes: the document removes it, and its folder, when it closes.
    const QString copy = w->getDoc()->getAttachedManager()->attachmentFilePath(0);
    QVERIFY(!copy.isEmpty());
    QVERIFY(writeBytes(copy, "the copy as it was"));

    view->tree()->setCurrentItem(view->tree()->topLevelItem(0));
    QTRY_VERIFY(view->exportButton()->isEnabled());
    FVTestSeams::queueFileAnswers({copy});
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    FVTestSeams::queueFileAnswers({saved + "/报告.txt"});
    QTest::mouseClick(view->exportButton(), Qt::LeftButton);
    const QList<FVTestSeams::FilePickerRecord> pickers = FVTestSeams::filePickers();
    QCOMPARE(pickers.size(), 2);
    QCOMPARE(pickers[0].dir, dir + "/报告.txt");
    QCOMPARE(pickers[1].dir, saved + "/报告.txt");
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QVERIFY2(FVTestSeams::messageBoxes()[0].text.contains(QStringLiteral("临时位置")),
             qPrintable(FVTestSeams::messageBoxes()[0].text));
    QCOMPARE(bytesOf(copy), QByteArray("the copy as it was"));
    QCOMPARE(bytesOf(saved + "/报告.txt"), QByteArray("hello"));
    w->closeFile();
}

void TestPickersApp::newDocumentProposesItsSourceName_data()
{
    QTest::addColumn<QString>("command");   // the system menu's entry that makes the document
    QTest::addColumn<QStringList>("files"); // chosen in its picker, in the case folder
    QTest::addColumn<QString>("proposed");  // the name 另存为 proposes
    QTest::newRow("从文件新建") << "ribbon_start_popup_new_fromfile" << QStringList{"合同.ofd"} << "合同.ofd";
    QTest::newRow("从多个文件新建") << "ribbon_start_popup_new_fromfiles" << QStringList{"附件二.v2.ofd", "合同.ofd"}
                                    << "附件二.v2.ofd";
    QTest::newRow("新建空白文档") << "ribbon_start_popup_new_blankfile" << QStringList{} << "新建文档.ofd";
}

// A new document lives in a scratch file the program removes: 另存为 proposes the name of the file
// it was made from in the last folder saved to, and the scratch file itself is refused.
void TestPickersApp::newDocumentProposesItsSourceName()
{
    QFETCH(QString, command);
    QFETCH(QStringList, files);
    QFETCH(QString, proposed);
    const QString dir = caseDir(QStringLiteral("new")), path = dir + "/doc.ofd", saved = dir + "/saved";
    QVERIFY(writeBytes(path, ofdtest::ofdBytes(1)));
    QStringList chosen;
    for (const QString& name : files) {
        chosen << dir + '/' + name;
        QVERIFY(writeBytes(chosen.last(), ofdtest::ofdBytes(2)));
    }
    QVERIFY(QDir().mkpath(saved));
    FVGlobalManager::instance()->setLastSaveFilePath(saved);
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    if (!chosen.isEmpty())
        FVTestSeams::queueFileAnswers(chosen);
    fvRunSystemMenuEntry(w, command);
    QTRY_COMPARE_WITH_TIMEOUT(frame->childFrames().size(), 2, 30000);
    auto* made = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(made && made != w && made->getDoc() && made->getDoc()->isNew());
    QTRY_VERIFY(made->getView() && !made->getView()->isRendering());
    const QString scratch = made->getDoc()->fileName();
    const int pages = made->getPageCount();

    FVTestSeams::reset();
    FVTestSeams::queueFileAnswer(scratch);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    FVTestSeams::queueFileAnswer(saved + "/made.ofd");
    fvRunSystemMenuEntry(made, QStringLiteral("ribbon_start_action_saveAs"));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    const QList<FVTestSeams::FilePickerRecord> pickers = FVTestSeams::filePickers();
    QCOMPARE(pickers.size(), 2);
    QCOMPARE(pickers[0].dir, saved + '/' + proposed);
    QVERIFY2(FVTestSeams::messageBoxes().value(0).text.contains(QStringLiteral("临时位置")),
             qPrintable(FVTestSeams::messageBoxes().value(0).text));
    QCOMPARE(pickers[1].dir, saved + '/' + QFileInfo(scratch).fileName());
    QTRY_COMPARE(QFileInfo(made->getDoc()->fileName()).absoluteFilePath(), saved + "/made.ofd");
    QCOMPARE(pagesOf(saved + "/made.ofd"), pages);
    made->closeFile();
    w->closeFile();
    frame.reset();
    // Its window gone, the document saved into a place of the user's stays.
    QCOMPARE(pagesOf(saved + "/made.ofd"), pages);
}

// "否" to "文件已存在…是否替换？" returns to 另存为's picker with the same name; the next choice is saved
// and the file that was there stays as it was.
void TestPickersApp::declinedReplaceReturnsToPicker()
{
    const QString dir = caseDir(QStringLiteral("replace")), path = dir + "/doc.ofd";
    const QString taken = dir + "/taken.ofd", fresh = dir + "/fresh.ofd";
    QVERIFY(writeBytes(path, ofdtest::ofdBytes(2)));
    QVERIFY(writeBytes(taken, "the user's own file"));
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    FVTestSeams::queueFileAnswer(taken);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    FVTestSeams::queueFileAnswer(fresh);
    fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_saveAs"));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    const QList<FVTestSeams::FilePickerRecord> pickers = FVTestSeams::filePickers();
    QCOMPARE(pickers.size(), 2);
    QCOMPARE(pickers[1].dir, taken);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::messageBoxes()[0].text,
             QStringLiteral("文件已存在：\n%1\n是否替换？").arg(QDir::toNativeSeparators(taken)));
    QCOMPARE(bytesOf(taken), QByteArray("the user's own file"));
    QTRY_COMPARE(QFileInfo(w->getDoc()->fileName()).absoluteFilePath(), fresh);
    QCOMPARE(pagesOf(fresh), 2);
    w->closeFile();
}

void TestPickersApp::openPickerStartsWhereTheUserIs_data()
{
    QTest::addColumn<bool>("withDocument"); // a document from the "doc" folder is open
    QTest::addColumn<bool>("newInFront");   // then a new blank document, in front
    QTest::addColumn<bool>("lastExists");   // the remembered folder is still there
    QTest::addColumn<QString>("start");     // "doc", "last" or "home"
    QTest::newRow("a document open: its folder") << true << false << true << "doc";
    QTest::newRow("a new document in front: the last folder opened from") << true << true << true << "last";
    QTest::newRow("no document: the last folder opened from") << false << false << true << "last";
    QTest::newRow("no document, the last folder gone: home") << false << false << false << "home";
}

// The title bar's open button starts its picker in the current document's folder (never a new
// document's scratch folder), else in the last folder opened from, else at home.
void TestPickersApp::openPickerStartsWhereTheUserIs()
{
    QFETCH(bool, withDocument);
    QFETCH(bool, newInFront);
    QFETCH(bool, lastExists);
    QFETCH(QString, start);
    const QString dir = caseDir(QStringLiteral("open")), docDir = dir + "/doc", last = dir + "/last";
    QVERIFY(writeBytes(docDir + "/a.ofd", ofdtest::ofdBytes(1)));
    if (lastExists)
        QVERIFY(QDir().mkpath(last));
    FVGlobalManager::instance()->setLastOpenFilePath(last);
    std::unique_ptr<FVFrame> frame;
    if (withDocument) {
        FVFixedChildFrame* w = open(frame, docDir + "/a.ofd");
        QVERIFY(w);
        if (newInFront) {
            fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_popup_new_blankfile"));
            QTRY_VERIFY(frame->activeMdiChild() != w);
        }
    } else {
        frame.reset(new FVFrame(nullptr, false));
        frame->resize(1280, 900);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    FVTestSeams::queueFileAnswer(QString());
    QTest::mouseClick(frame->titleBar()->openButton(), Qt::LeftButton);
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    const QString expected = start == "doc" ? docDir : start == "last" ? last : QDir::homePath();
    QCOMPARE(FVTestSeams::filePickers()[0].dir, expected);
}

// 退出 with two modified documents behind a clean one: each "是否保存对文件…" comes with its
// document's tab in front.
void TestPickersApp::exitShowsEachAskedDocument()
{
    const QString dir = caseDir(QStringLiteral("exit"));
    QStringList paths;
    for (const char* name : {"first", "second", "clean"}) {
        paths << dir + '/' + QLatin1String(name) + ".ofd";
        QVERIFY(writeBytes(paths.last(), ofdtest::ofdBytes(2)));
    }
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* first = open(frame, paths[0]);
    QVERIFY(first);
    insertBlankPage(first);
    QVERIFY(frame->openFileByPath(paths[1]));
    auto* second = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(second && second != first);
    QTRY_VERIFY(second->getView() && !second->getView()->isRendering());
    insertBlankPage(second);
    QVERIFY(frame->openFileByPath(paths[2]));
    auto* clean = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(clean && clean != second);
    QTRY_VERIFY(clean->getView() && !clean->getView()->isRendering());

    FVNavigationBar* tabs = frame->titleBar()->naviBar();
    fvRunSystemMenuEntry(clean, QStringLiteral("ribbon_start_action_exit"));
    for (FVFixedChildFrame* asked : {first, second}) {
        const QString step = QFileInfo(asked->getTitle(3)).fileName();
        QVERIFY2(QTest::qWaitFor([asked] { return closePrompt(asked); }, 10000),
                 qPrintable(step + ": no question came"));
        FVMessageBox* box = closePrompt(asked);
        QPushButton* drop = buttonNamed(box, QStringLiteral("不保存"));
        const bool inFront =
            frame->activeMdiChild() == asked && tabs->currentItem() == tabs->findItem(asked) && asked->isVisible();
        if (drop)
            QTest::mouseClick(drop, Qt::LeftButton);
        else
            box->reject();
        QVERIFY2(drop, qPrintable(step + ": the question has no 不保存"));
        QVERIFY2(inFront, qPrintable(step + ": asked with another document in front"));
    }
    QTRY_VERIFY(!frame->isVisible());
    QCOMPARE(pagesOf(paths[0]), 2);
    QCOMPARE(pagesOf(paths[1]), 2);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPickersApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pickersapp.moc"
