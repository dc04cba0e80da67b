// "另存为" and "提取页面" in the real frame on an X display, driven by real pointer input
// (xdotool): a line drawn on a document, the document saved under a new name from the 文件
// menu, then pages extracted, first into the new file's own folder (refused: the target would
// be the open document), then into another one. A second run of this program opens the files
// and checks that the line went into the new file alone and the old one is as it was.
// Screenshots of each step and of the reopened files.
#include "Export.h"
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVNavigationBar.h"
#include "OfdTestFixture.h"
#include "filebytes.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "secondrun.h"
#include "xinput.h"
#include "xmodal.h"
#include "settle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
// The second run is told the folder the first one worked in.
const char kDirVar[] = "FV_SAVEASEXTRACT_DIR";
} // namespace

class TestSaveAsExtractApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveAsThenExtract();
    void reopenedFilesKeepTheirOwn();

private:
    QWidget* content(const QString& id) const;
    void clickButton(const QString& tab, const QString& id);
    void clickWidget(QWidget* w);
    QPoint global(const QPointF& unit) const;
    void open(const QString& path);
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestSaveAsExtractApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("saveasextract"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVTestSeams::reset();
    m_frame = new FVFrame(nullptr, false);
}

void TestSaveAsExtractApp::cleanupTestCase() { delete m_frame; }

QWidget* TestSaveAsExtractApp::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

void TestSaveAsExtractApp::clickWidget(QWidget* w)
{
    QVERIFY(w);
    QTRY_VERIFY2(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()));
    // A synced move onto the spot the pointer already rests on would wait for ever.
    QVERIFY(fvXdo({"mousemove", "0", "0"}));
    QVERIFY(fvXdoClick(w->mapToGlobal(w->rect().center())));
}

void TestSaveAsExtractApp::clickButton(const QString& tab, const QString& id)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), tab, false);
    clickWidget(content(id));
}

QPoint TestSaveAsExtractApp::global(const QPointF& unit) const
{
    FVDocViewScene* v = m_window->getView();
    return v->viewport()->mapToGlobal(v->physicalPagePosToclientViewPos(1, unit).toPoint());
}

void TestSaveAsExtractApp::open(const QString& path)
{
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1400, 960), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void TestSaveAsExtractApp::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestSaveAsExtractApp::saveAsThenExtract()
{
    if (!qEnvironmentVariableIsEmpty(kDirVar))
        QSKIP("the second run only reopens");
    FVMessageBox::setServiceMode(false);
    const QString dir = m_tmp.path(), path = dir + "/draft.ofd", newPath = dir + "/final/报告_定稿.ofd";
    const QString outDir = dir + "/pages";
    const QByteArray original = ofdtest::ofdBytes(3);
    QVERIFY(fvWriteBytes(path, original));
    QVERIFY(QDir().mkpath(dir + "/final") && QDir().mkpath(outDir));
    open(path);

    // A line drawn with the pointer: the document now has an unsaved change.
    clickButton(QStringLiteral("注释"), QStringLiteral("annot_button_line"));
    QTRY_COMPARE(m_window->getView()->tool(), 5);
    const QPoint a = global({100, 100}), b = global({300, 180});
    QVERIFY(
        fvXdo({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1", "sleep", "0.1",
               "mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "sleep", "0.1", "mouseup", "1"}));
    FVDocAnnotManager* am = m_window->getDoc()->getAnnotManager();
    QTRY_COMPARE(am->getPageAnnots(1).size(), 1);
    QTRY_VERIFY(m_window->getDocChanged());

    // 文件 → 另存为; the file dialog is answered through the seam.
    QAbstractButton* opener = nullptr;
    for (QAbstractButton* btn : m_window->ribbonBar()->findChildren<QAbstractButton*>())
        if (btn->text() == QStringLiteral("文件") && btn->isVisible())
            opener = btn;
    clickWidget(opener);
    auto* entry = m_window->ribbonBar()->systemMenu()->findChild<QToolButton*>("ribbon_start_action_saveAs");
    QTRY_VERIFY(entry && entry->isVisible());
    FVTestSeams::queueFileAnswer(newPath);
    clickWidget(entry);
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QTRY_COMPARE(QFileInfo(m_window->getDoc()->fileName()).absoluteFilePath(), QFileInfo(newPath).absoluteFilePath());
    QVERIFY(!m_window->getDocChanged());
    FVTitleBarTabItem* tab = m_frame->titleBar()->naviBar()->findItem(m_window);
    QVERIFY(tab);
    QCOMPARE(tab->text(), QFileInfo(newPath).fileName());
    QVERIFY(!tab->isChanged());
    QVERIFY2(m_frame->windowTitle().contains(QFileInfo(newPath).fileName()), qPrintable(m_frame->windowTitle()));
    QCOMPARE(fvReadBytes(path), original);
    shot("1-saved-as");

    // 提取页面 into the new file's own folder: refused, the dialog stays; then another folder.
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), QStringLiteral("页面"), false);
    // The dialog's modal loop runs inside the click below; its steps start from a timer.
    ModalRun run;
    whenShown<Export>(
        [&](Export* dlg) {
            auto* browse = dlg->findChild<QPushButton*>("selectSavePath");
            auto* ok = dlg->findChild<QPushButton*>("dlgOK");
            auto* field = dlg->findChild<QLineEdit*>("savePath");
            QVERIFY(browse && ok && field);
            run.at(QStringLiteral("choosing the saved file's own folder"));
            FVTestSeams::queueFileAnswer(QFileInfo(newPath).path());
            clickWidget(browse);
            QTRY_COMPARE(field->text(), QDir::toNativeSeparators(QFileInfo(newPath).path()));
            run.at(QStringLiteral("being refused that folder"));
            FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
            clickWidget(ok);
            QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
            QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("是已打开的文档")),
                     qPrintable(FVTestSeams::lastMessageBox().text));
            QVERIFY(dlg->isVisible());
            QVERIFY(fvShoot(dlg, m_shots, "2-extract-refused"));
            run.at(QStringLiteral("choosing another folder"));
            FVTestSeams::queueFileAnswer(outDir);
            clickWidget(browse);
            QTRY_COMPARE(field->text(), QDir::toNativeSeparators(outDir));
            run.at(QStringLiteral("pressing OK to extract"));
            clickWidget(ok);
        },
        &run);
    clickWidget(content("page_button_extractpage"));
    QVERIFY2(run.succeeded(), run.failure().constData());
    const QString extracted = outDir + '/' + QFileInfo(newPath).fileName();
    const QString said = QStringLiteral("导出成功，已保存到：%1").arg(QDir::toNativeSeparators(extracted));
    QTRY_VERIFY2_WITH_TIMEOUT(!FVStatusBar::messages().isEmpty() && FVStatusBar::messages().last() == said,
                              qPrintable(FVStatusBar::messages().join(" | ")), 30000);
    QCOMPARE(m_window->getPageCount(), 3);
    shot("3-extracted");

    QString failures;
    QVERIFY2(fvRunAgain("TestSaveAsExtractApp", "reopenedFilesKeepTheirOwn",
                        {{kDirVar, dir}, {"FV_SCREENSHOT_DIR", m_shots}}, &failures),
             qPrintable(failures));
}

void TestSaveAsExtractApp::reopenedFilesKeepTheirOwn()
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        QSKIP("run by saveAsThenExtract on the files it wrote");
    FVMessageBox::setServiceMode(true);
    struct Expect {
        QString file;
        int pages;
        int annots;
    };
    const QList<Expect> files = {{"final/报告_定稿.ofd", 3, 1}, {"draft.ofd", 3, 0}, {"pages/报告_定稿.ofd", 1, -1}};
    for (const Expect& e : files) {
        open(dir + '/' + e.file);
        QCOMPARE(QFileInfo(m_window->getDoc()->fileName()).absoluteFilePath(),
                 QFileInfo(dir + '/' + e.file).absoluteFilePath());
        QCOMPARE(m_window->getPageCount(), e.pages);
        if (e.annots >= 0)
            QCOMPARE(m_window->getDoc()->engine()->annotations(1).size(), e.annots);
        shot("4-reopened-" + QString(e.file).replace('/', '-').remove(".ofd"));
    }
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestSaveAsExtractApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saveasextractapp.moc"
