// What the program writes when the user exports, extracts, merges, saves as or encrypts: the
// open document is never a target, an existing file is replaced only after "是", the window
// follows a save-as, and failures and successes say where and why. The frame loads the OFD
// plug-in from the plug-in folder; dialogs are driven as they come up, boxes and pickers are
// answered through the kit's seams. On the test display when the test command gives one
// (FV_TEST_DISPLAY); screenshots go to FV_SCREENSHOT_DIR, else build/screenshots/exportsafetyapp.
#include "Export.h"
#include "FVAttachedView.h"
#include "FVButton.h"
#include "FVConvertDlg.h"
#include "FVSplitDlg.h"
#include "FVDialog.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVMergeDlg.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVPanelToolBar.h"
#include "FVPushButton.h"
#include "FVRecentFileManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVStatusBar.h"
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
#include "settle.h"

#include <fixdoc/fixdocument.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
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

// Pages of the file as a fresh reader sees it; -1 when it does not open.
int pagesOf(const QString& path)
{
    auto doc = fixdoc::Document::open(path);
    return doc ? doc->pageCount() : -1;
}

void shot(QWidget* w, const QString& name)
{
    fvShoot(w, fvShotDir(QStringLiteral("exportsafetyapp")), name);
}

// Picks an item of a closed combo box with the keyboard, as a user does.
void pick(QComboBox* box, const QString& text)
{
    box->setFocus();
    while (box->currentText() != text && box->currentIndex() < box->count() - 1)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentText() != text && box->currentIndex() > 0)
        QTest::keyClick(box, Qt::Key_Up);
}

// The system menu opened from the ribbon, and its entry `id`.
QToolButton* systemMenuEntry(FVFrame& frame, FVFixedChildFrame* w, const QString& id)
{
    FVRibbonSystemMenu* menu = w->ribbonBar() ? w->ribbonBar()->systemMenu() : nullptr;
    if (!menu)
        return nullptr;
    menu->popup(frame.mapToGlobal(QPoint(10, 60)));
    if (!QTest::qWaitForWindowExposed(menu))
        return nullptr;
    for (QToolButton* b : menu->entries())
        if (b->objectName() == id)
            return b;
    return nullptr;
}

QWidget* ribbonButton(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonControl* c = ofdtest::control(w, id);
    return c ? c->contentWidget() : nullptr;
}

FVTitleBarTabItem* tabOf(FVFrame& frame, FVFixedChildFrame* w)
{
    return frame.titleBar() ? frame.titleBar()->naviBar()->findItem(w) : nullptr;
}

// A document of `pages` pages carrying one attachment named `name`.
QByteArray withAttachment(int pages, const QString& scratch, const QString& name)
{
    if (!writeBytes(scratch, ofdtest::ofdBytes(pages)))
        return QByteArray();
    auto doc = fixdoc::Document::open(scratch);
    if (!doc || !doc->addAttachment(name, "hello") || !doc->saveAs(scratch))
        return QByteArray();
    return bytesOf(scratch);
}
} // namespace

class TestExportSafetyApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void exportAsksBeforeReplacing_data();
    void exportAsksBeforeReplacing();
    void batchAsksBeforeReplacing_data();
    void batchAsksBeforeReplacing();
    void folderFieldMustNameAFolder_data();
    void folderFieldMustNameAFolder();
    void saveAsMovesTheWindow_data();
    void saveAsMovesTheWindow();
    void mergeAsksAndSaysWhere_data();
    void mergeAsksAndSaysWhere();
    void encryptionAsksBeforeWriting_data();
    void encryptionAsksBeforeWriting();
    void signingStampRefusesUnsavedChanges_data();
    void signingStampRefusesUnsavedChanges();
    void attachmentExportSaysWhy_data();
    void attachmentExportSaysWhy();
    void exitAsksEachModifiedDocument_data();
    void exitAsksEachModifiedDocument();
    void newDocumentAsksBeforeItGoes_data();
    void newDocumentAsksBeforeItGoes();

private:
    // `path` opened in a new shown frame; the frame in `frame`.
    FVFixedChildFrame* open(std::unique_ptr<FVFrame>& frame, const QString& path);
    // "<kind><case>/doc.ofd" in the test's folder, holding `bytes`; its path.
    QString caseFile(const QString& kind, const QByteArray& bytes);
    // A blank page inserted through the page tab's button and its dialog: the document is edited.
    static void insertBlankPage(FVFixedChildFrame* w);

    QTemporaryDir m_tmp;
    int m_case = 0;
};

void TestExportSafetyApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVOFDRead.so")));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestExportSafetyApp::init()
{
    FVTestSeams::reset();
    FVStatusBar::clearMessages();
    ++m_case;
}

FVFixedChildFrame* TestExportSafetyApp::open(std::unique_ptr<FVFrame>& frame, const QString& path)
{
    frame.reset(new FVFrame(nullptr, false));
    FVFixedChildFrame* w = fvOpenInShownFrame(*frame, path, QSize(1280, 900));
    // A window whose page never finished rendering is no window to test with.
    if (w && !QTest::qWaitFor([w] { return w->getView() && !w->getView()->isRendering(); }, 30000))
        return nullptr;
    return w;
}

QString TestExportSafetyApp::caseFile(const QString& kind, const QByteArray& bytes)
{
    const QString path = m_tmp.filePath(QStringLiteral("%1%2/doc.ofd").arg(kind).arg(m_case));
    return writeBytes(path, bytes) ? path : QString();
}

void TestExportSafetyApp::insertBlankPage(FVFixedChildFrame* w)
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
    QVERIFY(w->getDocChanged());
}

void TestExportSafetyApp::exportAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("road");    // "export": the system menu; "extract": "提取页面"
    QTest::addColumn<QString>("type");    // the export type picked
    QTest::addColumn<bool>("ownFolder");  // the folder chosen is the document's own
    QTest::addColumn<QString>("existing"); // a file there before, in the other folder
    QTest::addColumn<int>("answer");      // the answer to the box that comes up
    QTest::addColumn<QString>("said");    // what the box says
    QTest::addColumn<int>("pagesAfter");  // pages of the target afterwards; 0: byte-equal to before
    const int no = FVMessageBox::No, yes = FVMessageBox::Yes, ok = FVMessageBox::Ok;
    QTest::newRow("export OFD into the document's folder: refused")
        << "export" << "OFD" << true << "" << ok << "是已打开的文档" << 0;
    QTest::newRow("extract into the document's folder: refused")
        << "extract" << "OFD" << true << "" << ok << "是已打开的文档" << 0;
    QTest::newRow("export OFD over another file, 否") << "export" << "OFD" << false << "doc.ofd" << no << "已存在" << 0;
    QTest::newRow("export OFD over another file, 是") << "export" << "OFD" << false << "doc.ofd" << yes << "已存在" << 3;
    QTest::newRow("extract over another file, 否") << "extract" << "OFD" << false << "doc.ofd" << no << "已存在" << 0;
    QTest::newRow("extract over another file, 是") << "extract" << "OFD" << false << "doc.ofd" << yes << "已存在" << 1;
    QTest::newRow("export PDF over another file, 否") << "export" << "PDF" << false << "doc.pdf" << no << "已存在" << 0;
    QTest::newRow("export TXT over another file, 否") << "export" << "TXT" << false << "doc.txt" << no << "已存在" << 0;
    QTest::newRow("export page images over a numbered one, 否")
        << "export" << "PNG" << false << "2.png" << no << "已存在" << 0;
}

// Export and "提取页面" write "<document>.<suffix>" (or "<page>.<suffix>") into the folder
// chosen: never over the open document, over another file only after "是".
void TestExportSafetyApp::exportAsksBeforeReplacing()
{
    QFETCH(QString, road);
    QFETCH(QString, type);
    QFETCH(bool, ownFolder);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(QString, said);
    QFETCH(int, pagesAfter);
    const QByteArray original = ofdtest::ofdBytes(3);
    const QString path = caseFile("export", original), dir = QFileInfo(path).path();
    const QString folder = ownFolder ? dir : dir + "/out";
    const QString target = ownFolder ? path : folder + '/' + existing;
    const QByteArray before = ownFolder ? original : QByteArray("the user's own file");
    if (!ownFolder)
        QVERIFY(writeBytes(target, before));

    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    QWidget* trigger = road == "export" ? systemMenuEntry(*frame, w, "ribbon_start_action_export")
                                        : ribbonButton(w, "page_button_extractpage");
    QVERIFY2(trigger, "no export entry or extract button");
    bool driven = false;
    fvWhenShown<Export>([&](Export* dlg) {
        pick(dlg->findChild<QComboBox*>("typeCombo"), type);
        FVTestSeams::queueFileAnswer(folder);
        QTest::mouseClick(dlg->findChild<QPushButton*>("selectSavePath"), Qt::LeftButton);
        FVTestSeams::queueMessageBoxAnswer(answer);
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(said), qPrintable(FVTestSeams::lastMessageBox().text));
        QVERIFY(FVTestSeams::lastMessageBox().text.contains(QFileInfo(target).fileName()));
        shot(dlg, QStringLiteral("export-%1").arg(m_case));
        // Refused or declined: the dialog stays for another choice; the user closes it.
        if (answer != FVMessageBox::Yes) {
            QVERIFY(dlg->isVisible());
            dlg->reject();
        }
        driven = true;
    });
    QTest::mouseClick(trigger, Qt::LeftButton);
    QVERIFY(driven);
    if (pagesAfter > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(!FVStatusBar::messages().isEmpty(), 30000);
        QCOMPARE(FVStatusBar::messages().last(),
                 QStringLiteral("导出成功，已保存到：%1").arg(QDir::toNativeSeparators(target)));
        QCOMPARE(pagesOf(target), pagesAfter);
    } else {
        QVERIFY(FVStatusBar::messages().isEmpty());
        QCOMPARE(bytesOf(target), before);
    }
    // The document itself never changed; the program opens it as it was.
    QCOMPARE(w->getPageCount(), 3);
    w->closeFile();
    frame.reset();
    QCOMPARE(bytesOf(path), original);
    FVFixedChildFrame* again = open(frame, path);
    QVERIFY(again);
    QCOMPARE(again->getPageCount(), 3);
    shot(frame.get(), QStringLiteral("export-reopened-%1").arg(m_case));
    again->closeFile();
}

void TestExportSafetyApp::batchAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("button");   // the ribbon button of the batch dialog
    QTest::addColumn<QString>("existing"); // a file the batch would write, there before
    QTest::addColumn<int>("answer");
    QTest::newRow("split over a part, 否") << "modify_button_docsplit" << "doc_2.ofd" << int(FVMessageBox::No);
    QTest::newRow("split over a part, 是") << "modify_button_docsplit" << "doc_2.ofd" << int(FVMessageBox::Yes);
    QTest::newRow("conversion over its target, 否") << "modify_button_OFD2PDF" << "doc.pdf" << int(FVMessageBox::No);
    QTest::newRow("conversion over its target, 是") << "modify_button_OFD2PDF" << "doc.pdf" << int(FVMessageBox::Yes);
}

// Batch split and conversion of the open document into its own folder: a file the batch would
// replace is named in one question first; "否" starts nothing.
void TestExportSafetyApp::batchAsksBeforeReplacing()
{
    QFETCH(QString, button);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    const QString dir = m_tmp.filePath(QStringLiteral("batch%1").arg(m_case));
    const QString path = dir + "/doc.ofd", target = dir + '/' + existing;
    const QByteArray original = ofdtest::ofdBytes(2);
    QVERIFY(writeBytes(path, original));
    QVERIFY(writeBytes(target, "the user's own file"));
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    QWidget* trigger = ribbonButton(w, button);
    QVERIFY(trigger);
    bool driven = false;
    const auto start = [&](FVDialog* dlg, const std::function<QString()>& status) {
        FVTestSeams::queueMessageBoxAnswer(answer);
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QDir::toNativeSeparators(target)),
                 qPrintable(FVTestSeams::lastMessageBox().text));
        if (answer == FVMessageBox::Yes)
            QTRY_VERIFY_WITH_TIMEOUT(status().contains(QStringLiteral("成功")), 30000);
        else
            QVERIFY(status().isEmpty());
        shot(dlg, QStringLiteral("batch-%1").arg(m_case));
        dlg->reject();
        driven = true;
    };
    if (button.endsWith("docsplit"))
        fvWhenShown<FVSplitDlg>([&](FVSplitDlg* dlg) { start(dlg, [dlg] { return dlg->statusText(0); }); });
    else
        fvWhenShown<FVConvertDlg>([&](FVConvertDlg* dlg) { start(dlg, [dlg] { return dlg->statusText(0); }); });
    QTest::mouseClick(trigger, Qt::LeftButton);
    QVERIFY(driven);
    if (answer == FVMessageBox::Yes)
        QCOMPARE(pagesOf(target), 1 + int(existing.endsWith(".pdf")));
    else
        QCOMPARE(bytesOf(target), QByteArray("the user's own file"));
    QCOMPARE(bytesOf(path), original);
    w->closeFile();
}

void TestExportSafetyApp::folderFieldMustNameAFolder_data()
{
    QTest::addColumn<QString>("typed"); // relative to the case's folder
    QTest::newRow("a file") << "doc.ofd";
    QTest::newRow("a folder that is not there") << "missing/folder";
}

// A path typed into the folder field that names no folder gets a message, and nothing is written.
void TestExportSafetyApp::folderFieldMustNameAFolder()
{
    QFETCH(QString, typed);
    const QByteArray original = ofdtest::ofdBytes(2);
    const QString path = caseFile("typed", original), dir = QFileInfo(path).path();
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    QWidget* trigger = ribbonButton(w, "page_button_extractpage");
    QVERIFY(trigger);
    bool driven = false;
    fvWhenShown<Export>([&](Export* dlg) {
        fvTypeInto(dlg->findChild<QLineEdit*>("savePath"), dir + '/' + typed);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("不是已有的文件夹")),
                 qPrintable(FVTestSeams::lastMessageBox().text));
        QVERIFY(dlg->isVisible());
        dlg->reject();
        driven = true;
    });
    QTest::mouseClick(trigger, Qt::LeftButton);
    QVERIFY(driven);
    QCOMPARE(bytesOf(path), original);
    QVERIFY(!QFileInfo::exists(dir + "/missing"));
    w->closeFile();
}

void TestExportSafetyApp::saveAsMovesTheWindow_data()
{
    QTest::addColumn<QString>("target"); // typed into the picker, relative to the case's folder
    QTest::addColumn<QString>("file");   // the file that names, with the suffix the picker adds
    QTest::addColumn<bool>("taken");     // a file is there already
    QTest::addColumn<int>("answer");     // the answer to the replace question; 0: none is asked
    QTest::addColumn<bool>("saved");
    const int yes = FVMessageBox::Yes, no = FVMessageBox::No;
    QTest::newRow("into another folder") << "other/new name.ofd" << "other/new name.ofd" << false << 0 << true;
    QTest::newRow("typed without a suffix") << "other/合同" << "other/合同.ofd" << false << 0 << true;
    QTest::newRow("over an existing file, 是") << "other/taken.ofd" << "other/taken.ofd" << true << yes << true;
    QTest::newRow("over an existing file, 否") << "other/taken.ofd" << "other/taken.ofd" << true << no << false;
    QTest::newRow("pack over pack.ofd, 否") << "other/pack" << "other/pack.ofd" << true << no << false;
    QTest::newRow("pack over pack.ofd, 是") << "other/pack" << "other/pack.ofd" << true << yes << true;
    QTest::newRow("minutes.v2 over minutes.v2.ofd, 否")
        << "other/minutes.v2" << "other/minutes.v2.ofd" << true << no << false;
    QTest::newRow("报告v1.2 over 报告v1.2.ofd, 是") << "other/报告v1.2" << "other/报告v1.2.ofd" << true << yes << true;
    QTest::newRow("into a folder that is not there: fails, nothing changes")
        << "missing/new.ofd" << "missing/new.ofd" << false << 0 << false;
}

// "另存为" of an edited document: on success the window, tab, tip, title, recent list and later
// saves belong to the new file, unmodified, and a reopen shows the edit; the old file keeps what
// it had. A file already there, whatever suffix the name was typed with, is replaced only after
// "是". A failure says why and changes nothing; "否" changes nothing.
void TestExportSafetyApp::saveAsMovesTheWindow()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFETCH(bool, taken);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    const QString dir = m_tmp.filePath(QStringLiteral("saveas%1").arg(m_case));
    const QString path = dir + "/doc.ofd";
    const QString newPath = dir + '/' + file;
    const QByteArray original = ofdtest::ofdBytes(2);
    QVERIFY(writeBytes(path, original));
    QVERIFY(QDir().mkpath(dir + "/other"));
    if (taken)
        QVERIFY(writeBytes(newPath, "an older file"));

    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    // The edit: a blank page through the page tab's button and its dialog.
    insertBlankPage(w);
    QCOMPARE(w->getPageCount(), 3);
    QVERIFY(w->getDocChanged());
    FVTitleBarTabItem* tab = tabOf(*frame, w);
    QVERIFY(tab);
    QVERIFY(tab->isChanged());

    QToolButton* entry = systemMenuEntry(*frame, w, "ribbon_start_action_saveAs");
    QVERIFY(entry);
    // The name as typed: the real dialog returns it so, without a suffix or a question.
    FVTestSeams::queueFileAnswer(dir + '/' + target);
    if (answer)
        FVTestSeams::queueMessageBoxAnswer(answer);
    else if (!saved)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QTest::mouseClick(entry, Qt::LeftButton);
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    shot(frame.get(), QStringLiteral("saveas-%1").arg(m_case));
    // The picker starts at the document, in its format.
    QCOMPARE(FVTestSeams::filePickers().value(0).dir, path);
    QCOMPARE(FVTestSeams::filePickers().value(0).filter, QStringLiteral("OFD版式文档(*.ofd)"));

    const QString shown = saved ? newPath : path;
    QCOMPARE(QFileInfo(w->getDoc()->fileName()).absoluteFilePath(), QFileInfo(shown).absoluteFilePath());
    QCOMPARE(w->getTitle(1), QFileInfo(shown).absoluteFilePath());
    QCOMPARE(tab->text(), QFileInfo(shown).fileName());
    QCOMPARE(tab->toolTip().contains(QFileInfo(shown).absoluteFilePath()), true);
    QCOMPARE(frame->windowTitle().contains(QFileInfo(shown).fileName()), true);
    QCOMPARE(w->getDocChanged(), !saved);
    QCOMPARE(tab->isChanged(), !saved);
    QCOMPARE(FVGlobalManager::instance()->recentFileManager()->paths().contains(QFileInfo(newPath).absoluteFilePath()),
             saved);
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::messageBoxes().size(), answer || !saved ? 1 : 0);
    if (answer)
        QCOMPARE(FVTestSeams::messageBoxes().first().text,
                 QStringLiteral("文件已存在：\n%1\n是否替换？").arg(QDir::toNativeSeparators(newPath)));
    if (!saved) {
        if (!answer)
            QVERIFY2(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("保存失败！\n原因：")),
                     qPrintable(FVTestSeams::lastMessageBox().text));
        if (taken)
            QCOMPARE(bytesOf(newPath), QByteArray("an older file"));
        else
            QVERIFY(!QFileInfo::exists(newPath));
        QCOMPARE(bytesOf(path), original);
        // The edit is still the user's to keep: closing asks, "不保存" drops it.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
        w->closeFile();
        QTRY_VERIFY(FVTestSeams::messageBoxes().size() == 2);
        frame.reset();
        QCOMPARE(bytesOf(path), original);
        return;
    }
    const int asked = FVTestSeams::messageBoxes().size();
    QCOMPARE(bytesOf(path), original);
    QCOMPARE(pagesOf(newPath), 3);
    // A later save goes into the new file, without a question.
    insertBlankPage(w);
    QCOMPARE(w->getPageCount(), 4);
    QToolButton* save = systemMenuEntry(*frame, w, "ribbon_start_action_save");
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!w->getDocChanged());
    QCOMPARE(pagesOf(newPath), 4);
    QCOMPARE(bytesOf(path), original);
    // Nothing unsaved: the window closes without asking.
    w->closeFile();
    QCOMPARE(FVTestSeams::messageBoxes().size(), asked);
    frame.reset();

    // Second run: the new file opens with the edits; the old one as it was.
    FVFixedChildFrame* again = open(frame, newPath);
    QVERIFY(again);
    QCOMPARE(again->getPageCount(), 4);
    QCOMPARE(frame->windowTitle().contains(QFileInfo(newPath).fileName()), true);
    shot(frame.get(), QStringLiteral("saveas-reopened-%1").arg(m_case));
    again->closeFile();
    FVFixedChildFrame* old = open(frame, path);
    QVERIFY(old);
    QCOMPARE(old->getPageCount(), 2);
    old->closeFile();
}

void TestExportSafetyApp::mergeAsksAndSaysWhere_data()
{
    // "open": the open document; "taken": an existing file; "browsed": the same, chosen with the
    // picker and typed there without its suffix; "new"
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("written");
    QTest::newRow("into the open document: refused") << "open" << int(FVMessageBox::Ok) << "是已打开的文档" << false;
    QTest::newRow("over another file, 否") << "taken" << int(FVMessageBox::No) << "已存在" << false;
    QTest::newRow("over another file, 是") << "taken" << int(FVMessageBox::Yes) << "已存在" << true;
    QTest::newRow("browsed over another file, 是: asked once") << "browsed" << int(FVMessageBox::Yes) << "已存在" << true;
    QTest::newRow("into a new file: says where") << "new" << 0 << "" << true;
}

// The ribbon's merge: the open document is never its target, an existing file is replaced only
// after "是", and a merge that worked says where the file went.
void TestExportSafetyApp::mergeAsksAndSaysWhere()
{
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(QString, said);
    QFETCH(bool, written);
    const QString dir = m_tmp.filePath(QStringLiteral("merge%1").arg(m_case));
    const QString path = dir + "/doc.ofd", second = dir + "/second.ofd";
    QVERIFY(writeBytes(path, ofdtest::ofdBytes(2)));
    QVERIFY(writeBytes(second, ofdtest::ofdBytes(1)));
    const bool browsed = target == "browsed";
    const QString out = target == "open" ? path : dir + (target == "new" ? "/merged.ofd" : "/taken.ofd");
    if (target == "taken" || browsed)
        QVERIFY(writeBytes(out, "kept"));
    const QByteArray before = bytesOf(out);
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    QWidget* button = ribbonButton(w, "modify_button_docmerge");
    QVERIFY(button);
    bool driven = false;
    fvWhenShown<FVMergeDlg>([&](FVMergeDlg* dlg) {
        dlg->setFiles({path, second});
        if (answer)
            FVTestSeams::queueMessageBoxAnswer(answer);
        if (browsed) {
            FVTestSeams::queueFileAnswer(dir + "/taken");
            QTest::mouseClick(dlg->findChild<QPushButton*>("selectSavePath"), Qt::LeftButton);
            QCOMPARE(dlg->findChild<QLineEdit*>("savePath")->text(), out);
        } else {
            fvTypeInto(dlg->findChild<QLineEdit*>("savePath"), out);
        }
        if (written)
            FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok); // done, and where
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        const QList<FVTestSeams::MessageBoxRecord> boxes = FVTestSeams::messageBoxes();
        QCOMPARE(boxes.size(), (said.isEmpty() ? 0 : 1) + (written ? 1 : 0));
        if (!said.isEmpty())
            QVERIFY2(boxes.first().text.contains(said), qPrintable(boxes.first().text));
        if (written)
            QCOMPARE(boxes.last().text, QStringLiteral("合并成功，已保存到：%1").arg(QDir::toNativeSeparators(out)));
        if (dlg->isVisible())
            dlg->reject();
        driven = true;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(driven);
    if (written) {
        QCOMPARE(pagesOf(out), 3);
        QCOMPARE(FVStatusBar::messages(),
                 QStringList{QStringLiteral("合并成功，已保存到：%1").arg(QDir::toNativeSeparators(out))});
    } else {
        QCOMPARE(bytesOf(out), before);
        QVERIFY(FVStatusBar::messages().isEmpty());
    }
    QCOMPARE(w->getPageCount(), 2);
    w->closeFile();
}

void TestExportSafetyApp::encryptionAsksBeforeWriting_data()
{
    QTest::addColumn<bool>("edited"); // an unsaved blank page before the command
    QTest::addColumn<int>("answer");
    QTest::newRow("unedited, 否") << false << int(FVMessageBox::No);
    QTest::newRow("unedited, 是") << false << int(FVMessageBox::Yes);
    QTest::newRow("edited, 否") << true << int(FVMessageBox::No);
    QTest::newRow("edited, 是") << true << int(FVMessageBox::Yes);
}

// "文档加密" writes the file at once: one question first, naming the unsaved changes it would
// write too; "否" writes nothing.
void TestExportSafetyApp::encryptionAsksBeforeWriting()
{
    QFETCH(bool, edited);
    QFETCH(int, answer);
    const QByteArray original = ofdtest::ofdBytes(2);
    const QString path = caseFile("encrypt", original);
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    if (edited)
        insertBlankPage(w);
    QToolButton* entry = systemMenuEntry(*frame, w, "ribbon_start_action_encrypt");
    QVERIFY(entry);
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        d->findChild<QLineEdit*>("password")->setText("s3cret");
        d->findChild<QLineEdit*>("confirmPassword")->setText("s3cret");
    });
    FVTestSeams::queueMessageBoxAnswer(answer);
    QTest::mouseClick(entry, Qt::LeftButton);
    QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    const QString question = FVTestSeams::lastMessageBox().text;
    QVERIFY2(question.contains(QDir::toNativeSeparators(path)), qPrintable(question));
    QCOMPARE(question.contains(QStringLiteral("尚未保存的修改也会一并保存")), edited);
    QVERIFY(FVTestSeams::lastMessageBox().buttons & FVMessageBox::No);
    const QByteArray stored = bytesOf(path);
    if (answer == FVMessageBox::No) {
        QCOMPARE(stored, original);
    } else {
        QByteArray plain;
        QVERIFY(stored != original);
        QCOMPARE(pagesOf(path), -1); // protected: a reader without the password cannot open it
    }
    // Written with the edit: the tab has no mark left and closing asks nothing.
    const bool unsaved = edited && answer == FVMessageBox::No;
    QCOMPARE(w->getDocChanged(), unsaved);
    QCOMPARE(tabOf(*frame, w)->isChanged(), unsaved);
    FVTestSeams::setDialogHook(nullptr);
    if (unsaved)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    w->closeFile();
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), unsaved ? 2 : 1);
}

void TestExportSafetyApp::signingStampRefusesUnsavedChanges_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("unedited: armed") << false;
    QTest::newRow("edited: refused") << true;
}

// "戳记" with "应用签名" signs, and so saves, where it is placed: with unsaved changes the tool is
// not armed and the user is told to save first, as the seal commands do.
void TestExportSafetyApp::signingStampRefusesUnsavedChanges()
{
    QFETCH(bool, edited);
    const QByteArray original = ofdtest::ofdBytes(2);
    const QString path = caseFile("chapter", original);
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    if (edited)
        insertBlankPage(w);
    QWidget* button = ribbonButton(w, "stamp_button_chapter");
    QVERIFY(button);
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        for (QCheckBox* box : d->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("应用签名"))
                box->setChecked(true);
    });
    if (edited)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    if (edited) {
        QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文档已经修改，请先保存然后签章"));
        QVERIFY(w->getView()->tool() != 20);
    } else {
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
        QCOMPARE(w->getView()->tool(), 20);
    }
    QCOMPARE(bytesOf(path), original);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    w->closeFile();
}

void TestExportSafetyApp::attachmentExportSaysWhy_data()
{
    QTest::addColumn<QString>("target"); // "open": the open document; "missing": a folder not there
    QTest::addColumn<QString>("said");
    QTest::newRow("into a folder that is not there") << "missing" << "导出附件失败！\n原因：";
    QTest::newRow("over the open document") << "open" << "是已打开的文档";
}

// The attachment view's export button: a write that fails, or a target that is the open
// document, is told to the user with the reason.
void TestExportSafetyApp::attachmentExportSaysWhy()
{
    QFETCH(QString, target);
    QFETCH(QString, said);
    const QString dir = m_tmp.filePath(QStringLiteral("attach%1").arg(m_case));
    const QString path = dir + "/doc.ofd";
    // An OFD attachment, so that the picker's filter names the open document's kind.
    const QByteArray original = withAttachment(1, path, target == "open" ? "note.ofd" : "note.txt");
    QVERIFY(!original.isEmpty());
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    QWidget* panel = fvNaviPanel(w);
    QVERIFY(panel);
    if (!panel->isVisible())
        QTest::mouseClick(ribbonButton(w, "view_button_navi") ? ribbonButton(w, "view_button_navi") : panel,
                          Qt::LeftButton);
    auto* bar = panel->findChild<FVPanelToolBar*>();
    QVERIFY(bar && bar->button(9));
    QTest::mouseClick(bar->button(9), Qt::LeftButton);
    auto* view = panel->findChild<FVAttachedView*>();
    QVERIFY(view);
    QTRY_VERIFY(view->tree()->topLevelItemCount() == 1);
    view->tree()->setCurrentItem(view->tree()->topLevelItem(0));
    QTRY_VERIFY(view->exportButton()->isEnabled());
    FVTestSeams::queueFileAnswer(target == "open" ? path : dir + "/missing/note.txt");
    // The open document's file is there: the picker asks to replace it first.
    if (target == "open")
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QTest::mouseClick(view->exportButton(), Qt::LeftButton);
    QCOMPARE(FVTestSeams::messageBoxes().size(), target == "open" ? 2 : 1);
    QVERIFY2(FVTestSeams::lastMessageBox().text.contains(said), qPrintable(FVTestSeams::lastMessageBox().text));
    QVERIFY(FVTestSeams::lastMessageBox().text.size() > said.size() + 2);
    QCOMPARE(bytesOf(path), original);
    w->closeFile();
}

int main(int argc, char** argv)
{
    // The test command's X display, when it gives one.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestExportSafetyApp test;
    return QTest::qExec(&test, argc, argv);
}

// "退出" with three documents, the first clean and two modified: each modified one is asked in
// turn; after the last answer the frame closes (the program quits with its last window), and a
// 取消 at any question keeps every window still open, the clean one included.
void TestExportSafetyApp::exitAsksEachModifiedDocument_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("left");      // windows open afterwards; 0: the frame closed
    QTest::addColumn<int>("firstPages"); // pages of the first modified file afterwards
    const int yes = FVMessageBox::Yes, no = FVMessageBox::No, cancel = FVMessageBox::Cancel;
    QTest::newRow("保存 then 不保存") << QList<int>{yes, no} << 0 << 3;
    QTest::newRow("不保存 then 取消") << QList<int>{no, cancel} << 2 << 2;
    QTest::newRow("取消 at the first") << QList<int>{cancel} << 3 << 2;
}

void TestExportSafetyApp::exitAsksEachModifiedDocument()
{
    QFETCH(QList<int>, answers);
    QFETCH(int, left);
    QFETCH(int, firstPages);
    QStringList paths;
    for (const char* name : {"clean", "first", "second"}) {
        paths << m_tmp.filePath(QStringLiteral("exit%1/%2.ofd").arg(m_case).arg(QLatin1String(name)));
        QVERIFY(writeBytes(paths.last(), ofdtest::ofdBytes(2)));
    }
    const QByteArray original = bytesOf(paths[2]);
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, paths[0]);
    QVERIFY(w);
    QList<FVFixedChildFrame*> windows{w};
    for (int i = 1; i < 3; ++i) {
        QVERIFY(frame->openFileByPath(paths[i]));
        auto* next = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
        QVERIFY(next && next != windows.last());
        QTRY_VERIFY(next->getView() && !next->getView()->isRendering());
        insertBlankPage(next);
        windows << next;
    }
    QCOMPARE(frame->childFrames().size(), 3);
    for (int a : answers)
        FVTestSeams::queueMessageBoxAnswer(a);
    fvRunSystemMenuEntry(windows.last(), QStringLiteral("ribbon_start_action_exit"));
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), answers.size());
    QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QTRY_COMPARE(frame->isVisible(), left > 0);
    fvSettle(); // a further question would come from what the last answer set going
    QCOMPARE(FVTestSeams::messageBoxes().size(), answers.size());
    for (const auto& box : FVTestSeams::messageBoxes())
        QVERIFY2(box.text.contains(QStringLiteral("是否保存对文件")), qPrintable(box.text));
    QCOMPARE(frame->childFrames().size(), left);
    QCOMPARE(pagesOf(paths[1]), firstPages);
    QCOMPARE(bytesOf(paths[2]), original);
    if (left == 2) {
        QVERIFY(frame->childFrames().contains(windows[0]));
        QVERIFY(frame->childFrames().contains(windows[2]));
    }
}

void TestExportSafetyApp::newDocumentAsksBeforeItGoes_data()
{
    QTest::addColumn<QString>("command"); // the system menu's entry that makes the document
    QTest::addColumn<QString>("road");    // the system menu's entry that ends it
    QTest::addColumn<int>("answer");      // the answer to "是否保存…"
    const int yes = FVMessageBox::Yes, no = FVMessageBox::No;
    QTest::newRow("从文件新建, 关闭, 保存") << "ribbon_start_popup_new_fromfile" << "ribbon_start_action_close" << yes;
    QTest::newRow("从文件新建, 退出, 不保存") << "ribbon_start_popup_new_fromfile" << "ribbon_start_action_exit" << no;
    QTest::newRow("从多个文件新建, 退出, 保存") << "ribbon_start_popup_new_fromfiles" << "ribbon_start_action_exit" << yes;
    QTest::newRow("从多个文件新建, 关闭, 不保存")
        << "ribbon_start_popup_new_fromfiles" << "ribbon_start_action_close" << no;
}

// A document made from files and never saved holds what no file holds: closing or leaving the
// program asks, and "保存" asks where. Its scratch file is never a recent file and goes with it.
void TestExportSafetyApp::newDocumentAsksBeforeItGoes()
{
    QFETCH(QString, command);
    QFETCH(QString, road);
    QFETCH(int, answer);
    const QString dir = m_tmp.filePath(QStringLiteral("new%1").arg(m_case));
    const QString path = dir + "/doc.ofd", a = dir + "/a.ofd", b = dir + "/b.ofd", saved = dir + "/made";
    QVERIFY(writeBytes(path, ofdtest::ofdBytes(1)));
    QVERIFY(writeBytes(a, ofdtest::ofdBytes(2)));
    QVERIFY(writeBytes(b, ofdtest::ofdBytes(3)));
    const bool several = command.endsWith(QLatin1String("fromfiles"));
    std::unique_ptr<FVFrame> frame;
    FVFixedChildFrame* w = open(frame, path);
    QVERIFY(w);
    FVTestSeams::queueFileAnswers(several ? QStringList{a, b} : QStringList{a});
    fvRunSystemMenuEntry(w, command);
    QTRY_COMPARE_WITH_TIMEOUT(frame->childFrames().size(), 2, 30000);
    auto* made = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(made && made != w && made->getDoc() && made->getDoc()->isNew());
    QTRY_VERIFY(made->getView() && !made->getView()->isRendering());
    const QString scratch = made->getDoc()->fileName();
    QCOMPARE(made->getPageCount(), several ? 5 : 2);
    QVERIFY(tabOf(*frame, made) && tabOf(*frame, made)->isChanged());
    QVERIFY2(!FVGlobalManager::instance()->recentFileManager()->paths().contains(scratch), qPrintable(scratch));

    FVTestSeams::queueMessageBoxAnswer(answer);
    if (answer == FVMessageBox::Yes)
        FVTestSeams::queueFileAnswer(saved); // typed without its suffix
    fvRunSystemMenuEntry(made, road);
    QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
    QVERIFY2(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("是否保存对文件")),
             qPrintable(FVTestSeams::lastMessageBox().text));
    const bool exit = road.endsWith(QLatin1String("exit"));
    QTRY_COMPARE(frame->childFrames().size(), exit ? 0 : 1);
    QTRY_VERIFY(!QFileInfo::exists(scratch));
    QVERIFY(!FVGlobalManager::instance()->recentFileManager()->paths().contains(scratch));
    if (answer == FVMessageBox::Yes) {
        QCOMPARE(pagesOf(saved + ".ofd"), several ? 5 : 2);
        QCOMPARE(FVGlobalManager::instance()->recentFileManager()->paths().value(0),
                 QFileInfo(saved + ".ofd").absoluteFilePath());
    } else {
        QVERIFY(!QFileInfo::exists(saved + ".ofd"));
    }
}

#include "tst_exportsafetyapp.moc"
