// Export and the compliance check in the program: the frame loads the OFD plug-in from the
// plug-in folder; the user exports pages 1 and 3 to PDF through the system menu's export entry,
// then runs the compliance check on a faulty copy from its ribbon button. On the test display
// when the test command gives one; screenshots go to FV_SCREENSHOT_DIR when it is set.
#include "Export.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "OfdTestFixture.h"
#include "SchemaCheckDlg.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "ofdbuilder.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {
void shot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("FV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        fvShoot(w, dir, name);
}

// Picks an item of a closed combo box with the keyboard, as a user does.
void pick(QComboBox* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_VERIFY(box->view()->isVisible() || box->hasFocus());
    if (box->view()->isVisible())
        QTest::keyClick(box->view(), Qt::Key_Escape);
    while (box->currentText() != text && box->currentIndex() < box->count() - 1)
        QTest::keyClick(box, Qt::Key_Down);
}
} // namespace

class TestExportApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exportPagesToPdf();
    void complianceCheckShowsTheFault();

private:
    QString copyOf(const QString& sample, const QByteArray& fallback);

    QTemporaryDir m_tmp;
};

void TestExportApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVOFDRead.so")));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

// The sample when the samples are there, else a document built here of as many pages.
QString TestExportApp::copyOf(const QString& sample, const QByteArray& fallback)
{
    const QString path = m_tmp.filePath(QFileInfo(sample).fileName());
    QFile in(fvSample("ofd/" + sample));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(in.open(QIODevice::ReadOnly) ? in.readAll() : fallback);
    return path;
}

void TestExportApp::exportPagesToPdf()
{
    const QString path = copyOf("converter__ano.ofd", ofdtest::ofdBytes(3));
    const QString folder = m_tmp.filePath("out");
    QVERIFY(QDir().mkpath(folder));
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = fvOpenInShownFrame(frame, path, QSize(1280, 900));
    QVERIFY(w);
    // The system menu opens from the ribbon; its export entry is clicked.
    FVRibbonSystemMenu* menu = w->ribbonBar() ? w->ribbonBar()->systemMenu() : nullptr;
    QVERIFY(menu);
    menu->popup(frame.mapToGlobal(QPoint(10, 60)));
    QToolButton* entry = nullptr;
    for (QToolButton* b : menu->entries())
        if (b->objectName() == QLatin1String("ribbon_start_action_export"))
            entry = b;
    QVERIFY2(entry, "the system menu has no export entry");
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    bool driven = false;
    fvWhenShown<Export>([&](Export* dlg) {
        pick(dlg->findChild<QComboBox*>("typeCombo"), "PDF");
        QTest::mouseClick(dlg->findChild<QRadioButton*>("assign"), Qt::LeftButton, {}, QPoint(5, 5));
        fvTypeInto(dlg->findChild<QLineEdit*>("assignPage"), "1,3");
        FVTestSeams::queueFileAnswer(folder);
        QTest::mouseClick(dlg->findChild<QPushButton*>("selectSavePath"), Qt::LeftButton);
        QVERIFY(!dlg->findChild<QLineEdit*>("savePath")->text().isEmpty());
        shot(dlg, "export-dialog");
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        driven = true;
    });
    QTest::mouseClick(entry, Qt::LeftButton);
    QVERIFY(driven);
    QTRY_VERIFY_WITH_TIMEOUT(FVStatusBar::messages().value(0).startsWith(QStringLiteral("导出成功，已保存到：")), 30000);
    const QStringList pdfs = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    QCOMPARE(pdfs.size(), 1);
    auto pdf = fixdoc::Document::open(folder + '/' + pdfs.first());
    QVERIFY(pdf);
    QCOMPARE(pdf->pageCount(), 2);
}

// A copy whose first page has an object ID that is no number: the check lists that page,
// shows it with its fault line shaded and says why.
void TestExportApp::complianceCheckShowsTheFault()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QString());
    b.setEntry("Doc_0/Pages/Page_0/Content.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
               "<ofd:Content><ofd:Layer ID=\"2\">\n"
               "<ofd:PathObject ID=\"p1\" Boundary=\"10 10 50 20\" LineWidth=\"1\"><ofd:AbbreviatedData>M 0 0 L 50 20"
               "</ofd:AbbreviatedData></ofd:PathObject>\n</ofd:Layer></ofd:Content>\n</ofd:Page>\n");
    const QString path = m_tmp.filePath("faulty.ofd");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b.build());
    }
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = fvOpenInShownFrame(frame, path, QSize(1280, 900));
    QVERIFY(w);
    FVRibbonControl* button = ofdtest::control(w, QStringLiteral("handle_button_schemacheck"));
    QVERIFY2(button && button->contentWidget(), "the ribbon has no compliance-check button");
    bool driven = false;
    fvWhenShown<SchemaCheckDlg>([&](SchemaCheckDlg* dlg) {
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isChecking() && !dlg->findChild<QWidget*>("FVBusyMark"), 30000);
        QCOMPARE(dlg->invalidParts(), QStringList{"/Doc_0/Pages/Page_0/Content.xml"});
        auto* edit = dlg->findChild<QTextEdit*>("xmlContent");
        QCOMPARE(edit->extraSelections().size(), 1);
        QCOMPARE(edit->extraSelections().first().cursor.blockNumber(), 3);
        QVERIFY(!dlg->findChild<QLabel*>("warning")->isHidden());
        shot(dlg, "schemacheck-dialog");
        dlg->reject();
        driven = true;
    });
    QTest::mouseClick(button->contentWidget(), Qt::LeftButton);
    QTRY_VERIFY(driven);

    // The check is a library of its own, loaded when asked for: without it the button says so.
    QTemporaryDir noModules(m_tmp.filePath("no-modules-XXXXXX"));
    QVERIFY(noModules.isValid());
    qputenv("FV_MODULE_DIR", QFile::encodeName(noModules.path()));
    const auto restore = qScopeGuard([] { qunsetenv("FV_MODULE_DIR"); });
    const int boxes = FVTestSeams::messageBoxes().size();
    FVTestSeams::queueMessageBoxAnswer(1024);
    QTest::mouseClick(button->contentWidget(), Qt::LeftButton);
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
    const QString said = FVTestSeams::lastMessageBox().text;
    QVERIFY2(said.startsWith(QStringLiteral("合规性检查不可用：")) && said.contains("libFVOFDSchemaCheck.so"),
             qPrintable(said));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestExportApp)
#include "tst_exportapp.moc"
