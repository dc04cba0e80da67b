// The desktop frame on the test display, by real pointer and key input: a line is opened in
// the in-place editor and typed into, then saved with Ctrl+S while the editor is still open;
// typed into again and the tab closed, answering "保存" in the prompt. Each save rewrites the
// edited page alone: every other part of the package keeps its bytes. The program, started a
// second time on the file, shows the line with both additions.
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "GraphicsEditRectItem.h"
#include "editfixture.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "framewindow.h"
#include "programrun.h"
#include "texteditinput.h"
#include "xinput.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

class TestEditSafetyApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ctrlSWithTheEditorOpen();
    void closeTheTabAndSave();
    void secondRunShowsTheLine();

private:
    void openLineAndType(const QString& typed);
    void shot(const QString& name);
    // Checks that the file's parts are the stored ones but for the edited page.
    void onlyThePageRewritten();
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_window->getView()); }
    FVFixedDocEditScenePrivate* dp() const { return view()->editScene()->d_func(); }

    QTemporaryDir m_tmp;
    QString m_file;
    QList<QPair<QString, QByteArray>> m_stored; // the package's parts as first written
    QString m_shots;
    FVFrame* m_frame = nullptr;
    QPointer<FVFixedChildFrame> m_window;
};

void TestEditSafetyApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    if (editFixtureFontProgram().isEmpty())
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
    QVERIFY(m_tmp.isValid());
    m_file = m_tmp.filePath(QStringLiteral("editsafety%1.ofd").arg(QCoreApplication::applicationPid()));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray bytes = editFixture(true);
    QVERIFY(f.write(bytes) == bytes.size());
    f.close();
    m_stored = OfdBuilder::unzip(bytes);
    QVERIFY(!m_stored.isEmpty());
    m_shots = fvShotDir(QStringLiteral("editsafety"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(false);
    FVTestSeams::reset();
    m_frame = new FVFrame(nullptr, false);
    FVFixedChildFrame* w = nullptr;
    FV_SHOW_AND_OPEN(m_frame, m_file, QRect(0, 0, 1400, 950), w);
    m_window = w;
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void TestEditSafetyApp::cleanupTestCase() { delete m_frame; }

void TestEditSafetyApp::shot(const QString& name)
{
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

// The edit tool from the "编辑" tab, a double click on the first line, End, then `typed`.
void TestEditSafetyApp::openLineAndType(const QString& typed) { fvTypeIntoLine(m_frame, m_window, 0, typed); }

void TestEditSafetyApp::onlyThePageRewritten()
{
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QPair<QString, QByteArray>> saved = OfdBuilder::unzip(f.readAll());
    QStringList names, storedNames, changed;
    for (const auto& part : saved)
        names << part.first;
    for (const auto& part : m_stored) {
        storedNames << part.first;
        for (const auto& now : saved)
            if (now.first == part.first && now.second != part.second)
                changed << part.first;
    }
    names.sort();
    storedNames.sort();
    QCOMPARE(names, storedNames);
    QCOMPARE(changed, QStringList{QStringLiteral("Doc_0/Pages/Page_0/Content.xml")});
}

void TestEditSafetyApp::ctrlSWithTheEditorOpen()
{
    openLineAndType(QStringLiteral(" Draft"));
    shot("0-typed");
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY(!m_window->getDoc()->isDocModifyed());
    QVERIFY(!dp()->textEditor());
    shot("1-saved");
    onlyThePageRewritten();
}

void TestEditSafetyApp::closeTheTabAndSave()
{
    openLineAndType(QStringLiteral(" Final"));
    // The tab's close, then "保存" in the prompt, both with the real pointer.
    QMetaObject::invokeMethod(m_window, [w = m_window] { w->closeFile(); }, Qt::QueuedConnection);
    FVMessageBox* box = nullptr;
    QTRY_VERIFY((box = m_window ? m_window->findChild<FVMessageBox*>() : nullptr) && box->isVisible());
    QAbstractButton* save = nullptr;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("保存"))
            save = b;
    QVERIFY(save);
    // The prompt is a window of its own: the whole screen.
    fvSettle();
    QVERIFY(fvXRun("import", {"-window", "root", m_shots + "/2-close-prompt.png"}));
    QVERIFY(fvXdoClick(save->mapToGlobal(save->rect().center())));
    QTRY_VERIFY(!m_window || !m_window->getDoc());
    shot("3-closed");
    onlyThePageRewritten();
}

// The file read back, then shown by the program started on it.
void TestEditSafetyApp::secondRunShowsTheLine()
{
    auto reopened = fixdoc::Document::open(m_file);
    QVERIFY(reopened);
    QStringList shown, hidden;
    for (const fixdoc::PageObject& o : reopened->pageObjects(1))
        (o.visible ? shown : hidden) << o.text();
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join('|')));
    QVERIFY2(shown.join(' ').contains(QStringLiteral("Invoice 2026 Draft Final")), qPrintable(shown.join('|')));
#ifdef FVSUITE_EXE
    QVERIFY2(fvShootProgramOn(FVSUITE_EXE, FV_PLUGIN_DIR, m_file, m_tmp.filePath("second-run"),
                              m_shots + "/4-second-run.png"),
             "the program's window did not show");
#endif
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestEditSafetyApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editsafetyapp.moc"
