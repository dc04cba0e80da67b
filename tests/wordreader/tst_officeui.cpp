// An office file opened, read, searched and saved in the desktop frame on an X display, with real
// key events: the open command, the conversion overlay, Ctrl+F and Ctrl+S.
#include "FVBusyMark.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "WordTestSupport.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "xinput.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

class TestOfficeUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensSearchesAndSavesAnOfficeFile();

private:
    void shot(const QString& name);
    bool showsText(QWidget* root, const QString& text) const;

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    QString m_shots;
};

void TestOfficeUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    QVERIFY2(fvMakeOfficeFiles(m_tmp.path()), "python3-docx and python3-openpyxl are missing: run scripts/setup-deps");
    m_shots = fvShotDir(QStringLiteral("officeui"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
}

void TestOfficeUi::cleanupTestCase()
{
    delete m_frame;
}

void TestOfficeUi::shot(const QString& name)
{
    QTest::qWait(100);
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

bool TestOfficeUi::showsText(QWidget* root, const QString& text) const
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text)
            return true;
    return false;
}

void TestOfficeUi::opensSearchesAndSavesAnOfficeFile()
{
    // The program starts with its welcome document, as fvsuite does without a file.
    FVFixedChildFrame* welcome = nullptr;
    FV_SHOW_AND_OPEN(m_frame, QStringLiteral(FV_SOURCE_DIR "/resources/docs/welcome.ofd"), QRect(0, 0, 1280, 900),
                     welcome);
    QTRY_VERIFY_WITH_TIMEOUT(!welcome->getView()->isRendering(), 30000);
    shot("1-started");

    // The open command (Ctrl+O); the file dialog answers through its seam.
    const QString docx = m_tmp.filePath(QStringLiteral("季度 报告.docx"));
    QVERIFY(QFile::rename(m_tmp.filePath(QStringLiteral("three.docx")), docx));
    FVTestSeams::queueFileAnswer(docx);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+o"}));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QPointer<FVChildFrame> office;
    QTRY_VERIFY((office = m_frame->activeMdiChild()) && office != welcome);
    auto* mark = office->findChild<FVBusyMark*>();
    QVERIFY(mark && mark->isVisible());
    QVERIFY(showsText(mark, QStringLiteral("正在转换中，请耐心等待")));
    shot("2-converting");

    auto* w = qobject_cast<FVFixedChildFrame*>(office.data());
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->getDoc() != nullptr, 240000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    FVTitleBarTabItem* tab = m_frame->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    QCOMPARE(tab->text(), QStringLiteral("季度 报告.ofd"));
    QTRY_VERIFY(showsText(w->ribbonBar(), QStringLiteral("共3页")));
    shot("3-converted");

    // Ctrl+F, the word typed with real keys, Return: page 3.
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+f"}));
    QLineEdit* findEdit = nullptr;
    QTRY_VERIFY((findEdit = QApplication::focusWidget() ? qobject_cast<QLineEdit*>(QApplication::focusWidget()) : nullptr)
                && findEdit->window() != m_frame);
    QVERIFY(fvXdo({"type", "--delay", "20", "wordd"}));
    QTRY_COMPARE(findEdit->text(), QStringLiteral("wordd"));
    QVERIFY(fvXdo({"key", "Return"}));
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    shot("4-found-on-page-3");
    findEdit->window()->close();

    // Ctrl+S asks where the OFD goes; the saved file reopens with its 3 pages.
    const QString saved = m_tmp.filePath(QStringLiteral("saved/季度 报告.ofd"));
    QDir().mkpath(QFileInfo(saved).absolutePath());
    FVTestSeams::queueFileAnswer(saved);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+s"}));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QCOMPARE(FVTestSeams::filePickers().last().kind, FVTestSeams::SaveFile);
    QTRY_VERIFY(QFileInfo::exists(saved));
    auto reopened = fixdoc::Document::open(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), 3);
    shot("5-saved");
}

int main(int argc, char** argv)
{
    // The test command's X display, when it gives one; the real input goes there.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfficeUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_officeui.moc"
