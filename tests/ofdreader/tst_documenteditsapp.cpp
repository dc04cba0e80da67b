// Edits of documents in the program's frame: a signed document warns once that its signatures
// will no longer verify (deleting a page from the thumbnails, changing a property, merging it
// with another file, saving an annotation onto files a signature protects); a blank page
// inserted at the start or end lands there.
#include "FVAntiFakeDialog.h"
#include "FVDocAnnotManager.h"
#include "FVDocPropDialog.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVInsertEmptyPageDlg.h"
#include "FVDocument.h"
#include <fixdoc/fixdocument.h>
#include "FVListWidget.h"
#include "FVMergeDlg.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVNaviPanel.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVThumbNailView.h"
#include "FVUtil.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "pagedrag.h"
#include "ribbonprobe.h"
#include "sealfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The tests compare these texts whole, line break included, so a reworded message box in the
// program fails them.
const QString kWarning = QStringLiteral("该文档已签章，修改后其签章将无法通过验证。\n是否继续修改？");
const QString kDeleteQuestion = QStringLiteral("是否要删除页面 - 第1页?");
} // namespace

// Each test writes its own file into one temporary folder, opens it in a new frame and drives the
// real widgets. Answers for message boxes, menus and some dialogs are queued in FVTestSeams before
// the action that needs them, and the boxes recorded there are then compared with what was
// expected.
class TestDocumentEditsApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every test function and every data row, so boxes recorded by one row are not
    // counted in the next. The tests that compare the whole list of boxes depend on it.
    void init() { FVTestSeams::reset(); }
    void deletingPagesWarnsOnce_data();
    void deletingPagesWarnsOnce();
    void propertyChangeWarns();
    void mergeWarnsOfSignedFiles();
    void annotationOnSignedAsksBeforeSaving_data();
    void annotationOnSignedAsksBeforeSaving();
    void antiFakeTestDocumentOpensACopy();
    void blankPageAtTheEnds_data();
    void blankPageAtTheEnds();

private:
    QString writeDocument(const QString& name, bool withSignature);
    OfdChildFrame* open(FVFrame& frame, const QString& file);
    // Shared by all tests of the class, so each document needs a file name of its own.
    QTemporaryDir m_tmp;
    SealFixture m_seals;
};

void TestDocumentEditsApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

// Builds a three-page document in memory, signs it if asked, and writes it out. A failure gives an
// empty name, which open() turns into a null window, so the caller's check on the window reports
// it.
QString TestDocumentEditsApp::writeDocument(const QString& name, bool withSignature)
{
    const QString file = m_tmp.filePath(name + QStringLiteral(".ofd"));
    QByteArray bytes = ofdtest::ofdBytes(3);
    if (withSignature)
        bytes = m_seals.sign(bytes, SealFixture::Layout::SesV4);
    QFile f(file);
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return file;
}

// Returns null when the name is empty, the frame does not get exposed, the file does not open or
// the active child is not an OfdChildFrame. The empty name is tested first, so a failed fixture
// costs no waiting.
OfdChildFrame* TestDocumentEditsApp::open(FVFrame& frame, const QString& file)
{
    frame.setGeometry(0, 0, 1280, 900);
    frame.show();
    if (file.isEmpty() || !QTest::qWaitForWindowExposed(&frame) || !frame.openFileByPath(file))
        return nullptr;
    return qobject_cast<OfdChildFrame*>(frame.activeMdiChild());
}

// The navigation panel opened on its thumbnails, as the user does from the panel's bar.
static FVThumbNailView* showThumbnails(OfdChildFrame* w)
{
    FVNaviPanel* panel = w->naviPanel();
    if (!panel->isPanelOpen())
        w->triggeredNaviPanel();
    panel->on_toolbar_clicked(1);
    return panel->thumbNailView();
}

void TestDocumentEditsApp::deletingPagesWarnsOnce_data()
{
    QTest::addColumn<bool>("withSignature");
    // One answer per box in the order they appear. Agreeing needs three: warning and question for
    // the first deletion, the question alone for the second.
    QTest::addColumn<QList<int>>("answers");   // to the boxes in turn, for two deletions
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("pagesLeft");
    const int yes = FVMessageBox::Yes, no = FVMessageBox::No;
    // Both deletions go through, so 3 - 2 = 1 page is left.
    QTest::newRow("signed, agreed: warned once") << true << QList<int>{yes, yes, yes}
                                                 << QStringList{kWarning, kDeleteQuestion, kDeleteQuestion} << 1;
    // "No" to the warning ends the deletion before its own question is asked, and does not count
    // as having been warned: the second attempt brings the warning again.
    QTest::newRow("signed, declined: nothing deleted, asked again")
        << true << QList<int>{no, no} << QStringList{kWarning, kWarning} << 3;
    QTest::newRow("unsigned: no warning") << false << QList<int>{yes, yes}
                                          << QStringList{kDeleteQuestion, kDeleteQuestion} << 1;
}

// "删除页" from the thumbnails' context menu, twice.
void TestDocumentEditsApp::deletingPagesWarnsOnce()
{
    QFETCH(bool, withSignature);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(int, pagesLeft);
    FVFrame frame(nullptr, false);
    // The row's tag becomes the file name once everything but letters, digits and underscores is
    // removed: "unsigned: no warning" gives "delunsignednowarning".
    OfdChildFrame* w = open(frame, writeDocument(QStringLiteral("del%1").arg(QTest::currentDataTag()).remove(QRegularExpression("\\W")), withSignature));
    QVERIFY(w);
    FVThumbNailView* thumbs = showThumbnails(w);
    QVERIFY(thumbs);
    for (int a : answers)
        FVTestSeams::queueMessageBoxAnswer(a);
    for (int i = 0; i < 2; ++i) {
        FVTestSeams::queueMenuAnswer(QStringLiteral("删除页"));
        FVListWidget* list = thumbs->listWidget();
        // The list may still be filling, at the start or after the first deletion; without an item
        // 0 there is no place to aim the menu at. The top item is used both times, which is why
        // both questions name page 1.
        QTRY_VERIFY(list->count() > 0);
        thumbs->onCustomContextMenuRequested(list->visualItemRect(list->item(0)).center());
    }
    QStringList texts;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        texts << r.text;
    // Comparing the full list checks the number and the order of the boxes as well as their
    // wording.
    QCOMPARE(texts, asked);
    QCOMPARE(w->getDoc()->getPageCount(), pagesLeft);
}

// A new title in "文档属性": warned first; declined, the title stays as it was.
void TestDocumentEditsApp::propertyChangeWarns()
{
    FVFrame frame(nullptr, false);
    OfdChildFrame* w = open(frame, writeDocument(QStringLiteral("props"), true));
    QVERIFY(w);
    const QString before = w->getDoc()->getDocProperty("Title", -1, true).toString();
    // "No" has to come first: the title is then still the original one to compare with, and no
    // earlier consent can have silenced the warning.
    for (int answer : {int(FVMessageBox::No), int(FVMessageBox::Yes)}) {
        FVTestSeams::queueMessageBoxAnswer(answer);
        // Set up before the menu entry is run, because the handler is what edits and closes the
        // dialog once it shows.
        fvWhenShown<FVDocPropDialog>([](FVDocPropDialog* dlg) {
            auto* title = dlg->findChild<QLineEdit*>("docTitle");
            title->clear();
            fvTypeInto(title, QStringLiteral("Changed"));
            // Tab leaves the field and so ends the edit. The dialog is then rejected, yet the
            // agreed title must be kept: the change is applied on leaving the field, not by a
            // confirming button.
            QTest::keyClick(title, Qt::Key_Tab);
            dlg->reject();
        });
        fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_property"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, kWarning);
        QCOMPARE(w->getDoc()->getDocProperty("Title", -1, true).toString(),
                 answer == FVMessageBox::No ? before : QStringLiteral("Changed"));
    }
    // One box per round; a second warning within a round would not show in the checks on the last
    // box alone.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 2);
}

// "文档合并" from the ribbon names the signed file and merges only when the user agrees.
void TestDocumentEditsApp::mergeWarnsOfSignedFiles()
{
    const QString plain = writeDocument(QStringLiteral("merge_plain"), false);
    const QString signedFile = writeDocument(QStringLiteral("merge_signed"), true);
    FVFrame frame(nullptr, false);
    OfdChildFrame* w = open(frame, plain);
    QVERIFY(w);
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_handle"));
    auto* control = w->ribbonBar()->control(QStringLiteral("modify_button_docmerge"));
    QVERIFY(control && control->contentWidget());
    QTRY_VERIFY(control->contentWidget()->isVisible());
    for (int answer : {int(FVMessageBox::No), int(FVMessageBox::Yes)}) {
        // A separate target for each answer, so that the file check of one round cannot be met by
        // the other.
        const QString target = m_tmp.filePath(QStringLiteral("merged%1.ofd").arg(answer));
        FVTestSeams::setDialogHook([&](FVDialog* d) {
            if (auto* merge = qobject_cast<FVMergeDlg*>(d)) {
                merge->setFiles({plain, signedFile});
                merge->setTargetPath(target);
            }
        });
        FVTestSeams::queueMessageBoxAnswer(answer);
        // An agreed merge brings a second box that names the target; a declined one stops after
        // the warning.
        if (answer == FVMessageBox::Yes)
            FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok); // done, and where
        FVTestSeams::queueDialogResult(1);
        // Records pile up over both rounds. The first leaves one box, so the second starts from 1
        // and looks only at the two that follow.
        const int before = FVTestSeams::messageBoxes().size();
        QTest::mouseClick(control->contentWidget(), Qt::LeftButton);
        // Nothing left in either queue shows that the dialog and each expected box really came up.
        QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
        QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
        const QList<FVTestSeams::MessageBoxRecord> boxes = FVTestSeams::messageBoxes().mid(before);
        QCOMPARE(boxes.size(), answer == FVMessageBox::Yes ? 2 : 1);
        QVERIFY(boxes.first().text.contains(QStringLiteral("merge_signed.ofd")));
        // The box shows the path with the platform's separators, so the target is converted before
        // the search.
        if (answer == FVMessageBox::Yes)
            QVERIFY(boxes.last().text.contains(QDir::toNativeSeparators(target)));
        QCOMPARE(QFile::exists(target), answer == FVMessageBox::Yes);
    }
}

void TestDocumentEditsApp::annotationOnSignedAsksBeforeSaving_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("stateAfter");       // the signature's verdict on the file afterwards
    // Declined, the file keeps its bytes, so the signature still verifies.
    QTest::newRow("protected, 取消: the file stays as it was")
        << int(FVMessageBox::No) << true << false << int(FVSignValid);
    QTest::newRow("protected, 确定: saved, the signature reports the change")
        << int(FVMessageBox::Yes) << true << true << int(FVSignModified);
}

// A rectangle drawn with the ribbon's tool on a signed document, then "保存".
void TestDocumentEditsApp::annotationOnSignedAsksBeforeSaving()
{
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    QFETCH(int, stateAfter);
    // The pattern also drops the Chinese characters, so the first row's file is
    // "annotprotectedthefilestaysasitwas".
    const QString name = QStringLiteral("annot%1").arg(QTest::currentDataTag()).remove(QRegularExpression("\\W"));
    const QString file = writeDocument(name, true);
    QVERIFY(!file.isEmpty());
    QByteArray before;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    {
        FVDocument original;
        QVERIFY(original.loadFile(file));
        // The signature has to be valid at the start, or the verdict after saving would prove
        // nothing. The document is closed again before the frame opens the same file.
        QCOMPARE(original.getSignatureManager()->verifySign(0, nullptr), int(FVSignValid));
    }
    FVFrame frame(nullptr, false);
    OfdChildFrame* w = open(frame, file);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    view->gotoPage(1, QPoint(-1, -1));
    ribbonprobe::click(w, QStringLiteral("annot_button_range"));
    fvDragOnPage(view, 1, QPointF(100, 200), QPointF(260, 300));
    QCOMPARE(w->getDoc()->getAnnotManager()->getPageAnnots(1).size(), 1);
    QVERIFY(w->getDocChanged());

    // Queued only after the drawing, while the list compared below covers the whole test: a
    // warning raised by drawing the rectangle would appear there as an extra box.
    FVTestSeams::queueMessageBoxAnswer(answer);
    auto* save = w->ribbonBar()->getQuickAccessBar()->findChild<QAbstractButton*>(QStringLiteral("quick_access_save"));
    QVERIFY(save);
    save->click();
    QStringList texts;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        texts << r.text;
    QCOMPARE(texts, asked ? QStringList{kWarning} : QStringList());
    // A declined save leaves the annotation in the window as an unsaved change; a completed one
    // clears the changed state.
    QCOMPARE(w->getDocChanged(), !written);
    QByteArray after;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        after = f.readAll();
    }
    QCOMPARE(after == before, !written);
    // Read afresh from disk, since the window's own document holds the annotation whether or not
    // it was written.
    FVDocument reread;
    QVERIFY(reread.loadFile(file));
    QCOMPARE(reread.getAnnotManager()->getPageAnnots(1).size(), written ? 1 : 0);
    QCOMPARE(reread.getSignatureManager()->verifySign(0, nullptr), stateAfter);
}

// "防伪溯源" → "测试文档" opens a writable copy in the user's temporary folder, not the shipped file.
void TestDocumentEditsApp::antiFakeTestDocumentOpensACopy()
{
    const QString temp = m_tmp.filePath(QStringLiteral("usertmp"));
    QVERIFY(QDir().mkpath(temp));
    // The temporary folder is taken from TMPDIR, so pointing it at an empty folder of the test's
    // own shows where the copy lands. The old value is kept for restoring.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    FVFrame frame(nullptr, false);
    OfdChildFrame* w = open(frame, writeDocument(QStringLiteral("antifake"), false));
    QVERIFY(w);
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_handle"));
    auto* control = w->ribbonBar()->control(QStringLiteral("handle_button_antifake"));
    QVERIFY(control && control->contentWidget());
    QTRY_VERIFY(control->contentWidget()->isVisible());
    fvWhenShown<FVAntiFakeDialog>([](FVAntiFakeDialog* dlg) {
        // The button with this object name is the one that opens the test document.
        auto* testFile = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
        QVERIFY(testFile);
        QTest::mouseClick(testFile, Qt::LeftButton);
    });
    QTest::mouseClick(control->contentWidget(), Qt::LeftButton);
    // The new document becomes the active child in place of the one opened first, which is how its
    // arrival is noticed.
    QTRY_VERIFY(frame.activeMdiChild() && frame.activeMdiChild() != w);
    auto* opened = qobject_cast<OfdChildFrame*>(frame.activeMdiChild());
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again rather than set to nothing.
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    QVERIFY(opened);
    const QFileInfo file(opened->getDoc()->fileName());
    QCOMPARE(file.absolutePath(), QFileInfo(temp).absoluteFilePath());
    QVERIFY(file.isWritable());
    QVERIFY(opened->getDoc()->getPageCount() > 0);
}

void TestDocumentEditsApp::blankPageAtTheEnds_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("newPage");
    QTest::newRow("文档开头") << "insertHead" << 1;
    // Three pages and one more put the new page at 4.
    QTest::newRow("文档末尾") << "insertTail" << 4;
}

// "插入空白页" from the thumbnails' context menu on page 2, the end picked in the dialog.
void TestDocumentEditsApp::blankPageAtTheEnds()
{
    QFETCH(QString, choice);
    QFETCH(int, newPage);
    FVFrame frame(nullptr, false);
    OfdChildFrame* w = open(frame, writeDocument(QStringLiteral("blank_") + choice, false));
    QVERIFY(w);
    FVThumbNailView* thumbs = showThumbnails(w);
    FVListWidget* list = thumbs->listWidget();
    QTRY_COMPARE(list->count(), 3);
    // A failed check inside the handler leaves only the handler, not the test. This flag is set on
    // its last line, so it also reveals a handler that stopped early or did not run.
    bool done = false;
    fvWhenShown<FVInsertEmptyPageDlg>([&](FVInsertEmptyPageDlg* dlg) {
        // Clicked near its left edge, where the indicator is: the middle of a wide radio button
        // can lie outside the area that reacts.
        QTest::mouseClick(dlg->findChild<QRadioButton*>(choice), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(dlg->findChild<QRadioButton*>(choice)->isChecked());
        QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
        done = true;
    });
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入空白页"));
    // The menu is opened on page 2 so that a page inserted next to the clicked one would land at 2
    // or 3, and not pass for either end.
    thumbs->onCustomContextMenuRequested(list->visualItemRect(list->item(1)).center());
    QVERIFY(done);
    QCOMPARE(w->getDoc()->getPageCount(), 4);
    // Saved and read again: the one page without text is the new blank one.
    FVDocument reread;
    QVERIFY(w->getDoc()->saveAs(m_tmp.filePath("blank_saved_" + choice + ".ofd")));
    QVERIFY(reread.loadFile(m_tmp.filePath("blank_saved_" + choice + ".ofd")));
    for (int p = 1; p <= 4; ++p)
        QCOMPARE(reread.engine()->pageText(p).isEmpty(), p == newPage);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestDocumentEditsApp t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_documenteditsapp.moc"
