/*
 * Tests the compare command from its source dialog to the comparison window it opens, using Qt
 * Test. The dialog is first driven alone, then the ribbon description and the plug-in's button are
 * checked, and last the command runs inside real frame windows. Message boxes, file pickers and
 * modal dialogs are answered through the shared FVTestSeams state, so a test queues its answers
 * before the click that needs them and reads the records afterwards. Tests that mark a document as
 * modified clear the mark again before their frame goes out of scope.
 */
#include "CompareFixture.h"
#include "FVCOMPARE.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVModuleManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "InputFromFileDialog.h"
#include "UILoad.h"
#include "CentralWidget.h"
#include "CompareScene.h"
#include "FVNavigationBar.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "compareChildFrame.h"
#include "framewindow.h"
#include "modaldriver.h"

#include <QToolButton>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Through the ribbon's lookup, as the window's "compareofd" verb finds it.
QAbstractButton* compareButton(FVChildFrame* window)
{
    // A window without a ribbon bar, a ribbon without this control, and content that is no
    // QAbstractButton all end in null. The window itself must not be null.
    auto* control =
        window->ribbonBar() ? window->ribbonBar()->control(QStringLiteral("modify_button_compareofd")) : nullptr;
    return control ? qobject_cast<QAbstractButton*>(control->contentWidget()) : nullptr;
}

FVRibbonPage* pageOf(QObject* o)
{
    // The walk starts at the parent, so a page passed in is not its own answer. A null object, or
    // one with no page above it, gives null.
    for (QObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (auto* page = qobject_cast<FVRibbonPage*>(p))
            return page;
    return nullptr;
}

// What the compare command's source dialog showed when it came up.
struct DialogSeen {
    // Stays false if no source dialog came up, which tells that case apart from a dialog that came
    // up with empty fields.
    bool shown = false;
    QString source;
    QString compared;
    // The tests here expect 1 or 2 from the dialog, so 0 means nothing was recorded.
    int kind = 0;
};

// The next source dialog is recorded, gets `compared` typed in and is confirmed.
void answerSourceDialog(DialogSeen* seen, const QString& compared)
{
    // The hook holds the pointer but its own copy of the path, so the DialogSeen must still be
    // alive when the dialog comes up.
    FVTestSeams::setDialogHook([seen, compared](FVDialog* dlg) {
        auto* input = qobject_cast<InputFromFileDialog*>(dlg);
        // Other dialogs pass through without being recorded or changed.
        if (!input)
            return;
        seen->shown = true;
        // The fields are read before the path is typed in, so the record shows what the dialog
        // itself had filled in.
        seen->source = input->fileName();
        seen->compared = input->saveFileName();
        seen->kind = input->compareType();
        input->findChild<QLineEdit*>(QStringLiteral("saveFilename"))->setText(compared);
    });
    // 1 is QDialog::Accepted.
    FVTestSeams::queueDialogResult(1);
}

} // namespace

class TestCompareCommand : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so answers and records of one
    // row do not reach the next.
    void init() { FVTestSeams::reset(); }

    void confirmNeedsBothPaths_data();
    void confirmNeedsBothPaths();
    void browse_data();
    void browse();
    void layoutChoice();

    void ribbonDescription_data();
    void ribbonDescription();
    void buttonBesideDisplayMask();
    void controlsElsewhereGetNoButton();
    void modifiedDocumentStopsTheCommand();
    void unopenableDocumentKeepsSourceAndTells_data();
    void unopenableDocumentKeepsSourceAndTells();
    void refusedCloseStopsTheCommand();
    void confirmedPairOpensComparisonWindow();
};

void TestCompareCommand::confirmNeedsBothPaths_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("compared");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("source only") << "/tmp/a.ofd"
                                 << "" << false;
    QTest::newRow("compared only") << ""
                                   << "/tmp/b.pdf" << false;
    QTest::newRow("neither") << ""
                             << "" << false;
    QTest::newRow("both, typed by hand") << "/tmp/a.ofd"
                                         << "/tmp/b.pdf" << true;
}

void TestCompareCommand::confirmNeedsBothPaths()
{
    QFETCH(QString, source);
    QFETCH(QString, compared);
    QFETCH(bool, accepted);
    InputFromFileDialog dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Real key events are sent, as if typed by hand, and an empty string from a data row sends
    // none.
    QTest::keyClicks(dlg.findChild<QLineEdit*>("selectFilename"), source);
    QTest::keyClicks(dlg.findChild<QLineEdit*>("saveFilename"), compared);
    // 1024 is QMessageBox::Ok. The row with both paths brings up no box, so there the answer stays
    // in the queue until the next reset.
    FVTestSeams::queueMessageBoxAnswer(1024);
    QTest::mouseClick(dlg.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
    // A refused dialog stays open with its input, so the user can add the missing path.
    QCOMPARE(dlg.isVisible(), !accepted);
    QCOMPARE(FVTestSeams::messageBoxes().size(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择文件！"));
        QCOMPARE(dlg.fileName(), source);
    } else {
        QCOMPARE(dlg.fileName(), source);
        QCOMPARE(dlg.saveFileName(), compared);
        // Nobody touched the radio buttons, so this is the preset choice.
        QCOMPARE(dlg.compareType(), 2);
    }
}

void TestCompareCommand::browse_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("answer");
    // True where the pick must also change the remembered folder: picking the source does, picking
    // the compared file or cancelling does not.
    QTest::addColumn<bool>("movesFolder");
    QTest::newRow("source") << "selectFile"
                            << "selectFilename"
                            << "/srv/in/a.ofd" << true;
    QTest::newRow("compared") << "saveFile"
                              << "saveFilename"
                              << "/srv/other/b.pdf" << false;
    QTest::newRow("source, cancelled") << "selectFile"
                                       << "selectFilename"
                                       << "" << false;
}

void TestCompareCommand::browse()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, answer);
    QFETCH(bool, movesFolder);
    // The manager is a single object shared by all tests, so each row sets its own start folder.
    // Otherwise the first row would leave /srv/in behind for the second.
    FVGlobalManager::instance()->setLastOpenFilePath(QStringLiteral("/start"));
    InputFromFileDialog dlg(nullptr);
    // The field is filled beforehand so that a cancelled pick can be seen to leave the old path in
    // place.
    dlg.findChild<QLineEdit*>(field)->setText(QStringLiteral("/kept.ofd"));
    dlg.show();
    // An empty answer stands for a cancelled picker.
    FVTestSeams::queueFileAnswer(answer);
    QTest::mouseClick(dlg.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    const FVTestSeams::FilePickerRecord asked = FVTestSeams::filePickers().first();
    QCOMPARE(asked.title, QStringLiteral("打开文件"));
    QCOMPARE(asked.dir, QStringLiteral("/start"));
    QCOMPARE(asked.filter, QStringLiteral("版式文档(*.ofd *.pdf)"));
    QCOMPARE(dlg.findChild<QLineEdit*>(field)->text(), answer.isEmpty() ? QStringLiteral("/kept.ofd") : answer);
    // For /srv/in/a.ofd the expected folder is /srv/in. QFileInfo only takes the path apart, so
    // the file need not exist.
    QCOMPARE(FVGlobalManager::instance()->lastOpenFilePath(),
             movesFolder ? QFileInfo(answer).absolutePath() : QStringLiteral("/start"));
}

void TestCompareCommand::layoutChoice()
{
    InputFromFileDialog dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.compareType(), 2);
    QTest::mouseClick(dlg.findChild<QRadioButton*>("imagetype"), Qt::LeftButton);
    QCOMPARE(dlg.compareType(), 1);
    // Choosing one layout must release the other, as the two buttons exclude each other.
    QVERIFY(!dlg.findChild<QRadioButton*>("texttype")->isChecked());
    QVERIFY(fvShoot(&dlg, fvShotDir(QStringLiteral("compare")), QStringLiteral("source-dialog")));
}

void TestCompareCommand::ribbonDescription_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    // False for the two page controls, which show a number or a count and are not checked for an
    // image. Their texts are those of a ribbon with no document loaded.
    QTest::addColumn<bool>("icon");
    QTest::newRow("move") << "ribbon_button_yidong" << QStringLiteral("移动") << true;
    QTest::newRow("zoom out") << "ribbon_button_bilijian" << QStringLiteral("减少") << true;
    QTest::newRow("zoom in") << "ribbon_button_bilijia" << QStringLiteral("增加") << true;
    QTest::newRow("first") << "ribbon_button_diyiye" << QStringLiteral("第一页") << true;
    QTest::newRow("previous") << "ribbon_button_shangyiye" << QStringLiteral("上一页") << true;
    QTest::newRow("page field") << "ribbon_button_goto"
                                << "1" << false;
    QTest::newRow("page count") << "ribbon_button_zongyeshu" << QStringLiteral("/1页") << false;
    QTest::newRow("next") << "ribbon_button_xiayiye" << QStringLiteral("下一页") << true;
    QTest::newRow("last") << "ribbon_button_zuihouyiye" << QStringLiteral("最后一页") << true;
    QTest::newRow("previous difference") << "ribbon_button_diff_up" << QStringLiteral("上个差异") << true;
    QTest::newRow("next difference") << "ribbon_button_diff_next" << QStringLiteral("下个差异") << true;
    QTest::newRow("layout") << "ribbon_button_diff_image" << QStringLiteral("版面对比") << true;
    QTest::newRow("text") << "ribbon_button_diff_text" << QStringLiteral("文本对比") << true;
    QTest::newRow("result") << "ribbon_button_diff_result" << QStringLiteral("对比结果") << true;
    QTest::newRow("export") << "ribbon_button_diff_export" << QStringLiteral("结果导出") << true;
}

// The comparison window's ribbon as the plug-in carries it: every control with its text and image.
void TestCompareCommand::ribbonDescription()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, icon);
    UILoad loader;
    loader.loadRibbonXml(FVGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_compare.xml")));
    // On failure the loader's own error text becomes the test's message.
    QVERIFY2(loader.bar(), qPrintable(loader.errorString()));
    auto* control = loader.bar()->findChild<FVRibbonControl*>(id);
    QVERIFY(control);
    QCOMPARE(control->widgetProperty(QStringLiteral("text"), false).toString(), text);
    if (icon)
        QVERIFY(!qobject_cast<QToolButton*>(control->contentWidget())->icon().isNull());
    // This control has no data row of its own. It is checked here for being present exactly once,
    // whichever row is running.
    QCOMPARE(loader.bar()->findChildren<FVRibbonControl*>(QStringLiteral("ribbon_button_bili")).size(), 1);
}

void TestCompareCommand::buttonBesideDisplayMask()
{
    FVFrame frame(nullptr, false);
    frame.show();
    QVERIFY(frame.openFileByPath(writeNumberedOfd("button.ofd", 2)));
    FVChildFrame* window = frame.activeMdiChild();
    QVERIFY(window);
    frame.resize(1400, 500);
    // The tab's controls, and with them the plug-in's button, come when the user opens it.
    window->dynamicCall(QStringLiteral("selectRibbinPage"), {QStringLiteral("tab_annot")});
    const auto controls = window->findChildren<FVRibbonControl*>(QStringLiteral("modify_button_compareofd"));
    // Exactly one, so a button added a second time fails as surely as a missing one.
    QCOMPARE(controls.size(), 1);
    QCOMPARE(compareButton(window)->text(), QStringLiteral("文件对比"));
    QVERIFY(!compareButton(window)->icon().isNull());
    auto* mask = window->findChild<FVRibbonControl*>(QStringLiteral("annot_button_display_mask"));
    // Checked first because two controls without a page would both give null and pass the
    // comparison below.
    QVERIFY(pageOf(mask));
    QCOMPARE(pageOf(controls.first()), pageOf(mask));
    QVERIFY(fvShoot(&frame, fvShotDir(QStringLiteral("compare")), QStringLiteral("ribbon-page")));
}

void TestCompareCommand::controlsElsewhereGetNoButton()
{
    // The plug-in is called directly, without a frame, so each condition for adding the button can
    // be broken on its own.
    FVCOMPARE plugin(nullptr);
    FVRibbonBar bar;
    auto* loose = new FVRibbonControl(FVRibbonControl::Button, &bar);
    loose->setObjectName(QStringLiteral("annot_button_display_mask"));
    // The right control name, but the control sits straight on the bar with no page above it, so
    // no button is added.
    plugin.createControl(QStringLiteral("annot_button_display_mask"), &bar, nullptr);
    QVERIFY(!bar.findChild<FVRibbonControl*>(QStringLiteral("modify_button_compareofd")));

    // The opposite case: the control is inside a page but has another name, so again no button is
    // added.
    auto* page = new FVRibbonPage(&bar);
    auto* inPage = new FVRibbonControl(FVRibbonControl::Button, page);
    inPage->setObjectName(QStringLiteral("ribbon_button_yidong"));
    plugin.createControl(QStringLiteral("ribbon_button_yidong"), &bar, nullptr);
    QVERIFY(!bar.findChild<FVRibbonControl*>(QStringLiteral("modify_button_compareofd")));
    QCOMPARE(plugin.text(), QStringLiteral("文件对比"));
    QCOMPARE(plugin.icon(), QStringLiteral("home/compare.svg"));
    QVERIFY(!plugin.openFile(QStringLiteral("/tmp/a.ofd"), false));
}

void TestCompareCommand::modifiedDocumentStopsTheCommand()
{
    FVFrame frame(nullptr, false);
    frame.show();
    QVERIFY(frame.openFileByPath(writeNumberedOfd("modified.ofd", 1)));
    auto* window = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(window && window->getDoc());
    // Only the status is set and the content stays as written, which is enough for the command to
    // refuse.
    window->getDoc()->changeDocStatus(true);
    FVTestSeams::queueMessageBoxAnswer(1024);
    compareButton(window)->click();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文档已修改，请先保存!"));
    // The modified check comes before the source dialog, so no dialog may have been recorded.
    QVERIFY(FVTestSeams::dialogs().isEmpty());
    // Cleared so that the frame does not go down holding a document marked as modified, which
    // could bring up a save question.
    window->getDoc()->changeDocStatus(false);
}

void TestCompareCommand::unopenableDocumentKeepsSourceAndTells_data()
{
    // Decides whether an empty file is created at the compared path or nothing is there at all.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing file") << false << QStringLiteral("文件不存在");
    QTest::newRow("empty file") << true << QStringLiteral("文件为空");
}

// The compared file cannot be opened: both files are checked first, so the source's window stays
// open, and the message names the file and the cause.
void TestCompareCommand::unopenableDocumentKeepsSourceAndTells()
{
    QFETCH(bool, exists);
    QFETCH(QString, cause);
    FVFrame frame(nullptr, false);
    frame.show();
    const QString source = writeNumberedOfd("source.ofd", 2);
    QVERIFY(frame.openFileByPath(source));
    FVChildFrame* window = frame.activeMdiChild();
    QVERIFY(window);
    const QString compared = QDir::current().absoluteFilePath("unopenable.pdf");
    // Removes what an earlier run or row left, since the missing-file row depends on the path
    // being free.
    QFile::remove(compared);
    if (exists) {
        // Opening for writing creates the file with zero bytes, and the end of the block closes it
        // before the command looks at it.
        QFile empty(compared);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    DialogSeen seen;
    answerSourceDialog(&seen, compared);
    FVTestSeams::queueMessageBoxAnswer(1024);
    // The OFD window's automation action presses the same button.
    window->dynamicCall(QStringLiteral("ribbonControlAction"), {QStringLiteral("compareofd")});
    QVERIFY(seen.shown);
    // The dialog comes up with the window's own file as source, while the compared field is still
    // empty.
    QCOMPARE(seen.source, static_cast<FVFixedChildFrame*>(window)->currentFile());
    QVERIFY(seen.compared.isEmpty());
    QCOMPARE(seen.kind, 2);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    const QString said = FVTestSeams::lastMessageBox().text;
    QVERIFY2(said.contains(compared) && said.contains(cause), qPrintable(said));
    // Carries out pending deleteLater calls now. Without this, a source window already given up
    // for deletion could still be found by the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frame.findChildFrame(source), window);
    QCOMPARE(frame.childFrames().size(), 1);
    QCOMPARE(frame.activeMdiChild(), window);
    frame.closeWindow();
}

// The compared file's window keeps unsaved changes (the user cancels its save question).
void TestCompareCommand::refusedCloseStopsTheCommand()
{
    FVFrame frame(nullptr, false);
    frame.show();
    const QString compared = writeNumberedOfd("changed.ofd", 2);
    QVERIFY(frame.openFileByPath(compared));
    auto* changed = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(changed && changed->getDoc());
    // The compared file is already open and modified, so closing its window has to ask about
    // saving.
    changed->getDoc()->changeDocStatus(true);
    // Opening a second file makes its window the active one, and the command starts from there.
    QVERIFY(frame.openFileByPath(writeNumberedOfd("plain.ofd", 1)));
    FVChildFrame* source = frame.activeMdiChild();
    QVERIFY(source != changed);
    DialogSeen seen;
    answerSourceDialog(&seen, compared);
    // Answers are used in the order queued: first the save question, then the error box that
    // reports the failed close.
    FVTestSeams::queueMessageBoxAnswer(0x400000); // the save question: cancel
    FVTestSeams::queueMessageBoxAnswer(1024);
    compareButton(source)->click();
    QVERIFY(seen.shown);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("已打开的文档，关闭失败!"));
    // Zero pending answers proves that both boxes came up. The macro keeps the event loop running
    // while it waits.
    QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    // Neither window may be lost: the changed one is still the same object, and the source is
    // still found by its title.
    QCOMPARE(frame.findChildFrame(compared), changed);
    QVERIFY(frame.findChildFrame(source->getTitle(1)));
    changed->getDoc()->changeDocStatus(false);
}

// The source dialog confirmed on an OFD window: that window gives way to the comparison window,
// whose tab names the pair.
void TestCompareCommand::confirmedPairOpensComparisonWindow()
{
    FVFrame frame(nullptr, false);
    frame.show();
    const QString source = writeNumberedOfd("three.ofd", 3);
    const QString compared = writeNumberedOfd("five.ofd", 5);
    QVERIFY(frame.openFileByPath(source));
    FVChildFrame* window = frame.activeMdiChild();
    DialogSeen seen;
    answerSourceDialog(&seen, compared);
    compareButton(window)->click();
    QVERIFY(seen.shown);
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    // One window, not two: the comparison takes the place of the source window instead of joining
    // it.
    QCOMPARE(frame.childFrames().size(), 1);
    auto* comparison = qobject_cast<compareChildFrame*>(frame.activeMdiChild());
    QVERIFY(comparison);
    // The hook typed only the compared path, so the dialog's preset kind must arrive here
    // unchanged.
    QCOMPARE(comparison->compareType, 2);
    // The title joins both paths as writeNumberedOfd returned them, source first, with an
    // underscore between, and the tab shows the same text.
    QCOMPARE(comparison->getTitle(0), source + "_" + compared);
    QCOMPARE(frame.titleBar()->naviBar()->findItem(comparison)->text(), source + "_" + compared);
    // Page numbers count from 1, so the right side starts on its first page.
    QCOMPARE(comparison->central->rightScene->curPageNo(), 1);
    frame.closeWindow();
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCompareCommand)
#include "tst_comparecommand.moc"
