// An office file converted in the frame lives in the converter's private folder, removed after its
// window: 另存为 proposes the office file's folder and name, and a save into the private
// folder, under the converted file's own name, is refused with words and the picker comes back.
// The conversion is real (the office program); pickers and boxes answer through the kit's seams.
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "WordTestSupport.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "xinput.h"

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestConvertedSaveApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void saveKeepsOutOfTheConversionFolder();

private:
    QTemporaryDir m_tmp;
};

void TestConvertedSaveApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.filePath(QStringLiteral("data")).toUtf8());
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("soffice is not installed (scripts/setup-deps installs it)");
    QVERIFY2(fvMakeOfficeFiles(m_tmp.path()), "python3-docx and python3-openpyxl are missing: run scripts/setup-deps");
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestConvertedSaveApp::saveKeepsOutOfTheConversionFolder()
{
    const QString docx = m_tmp.filePath(QStringLiteral("three.docx"));
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.openFileByPath(docx));
    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->getDoc() != nullptr, 240000);
    QTRY_VERIFY_WITH_TIMEOUT(w->getView() && !w->getView()->isRendering(), 30000);
    const QString converted = w->getDoc()->fileName();
    QVERIFY2(!converted.startsWith(m_tmp.path()), qPrintable(converted));
    const QByteArray madeBytes = [&] {
        QFile f(converted);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!madeBytes.isEmpty());

    // Saved over the converted file itself: refused; then into the office file's folder.
    const QString saved = m_tmp.filePath(QStringLiteral("three.ofd"));
    FVTestSeams::queueFileAnswer(converted);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    FVTestSeams::queueFileAnswer(saved);
    fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_action_saveAs"));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    const QList<FVTestSeams::FilePickerRecord> pickers = FVTestSeams::filePickers();
    QCOMPARE(pickers.size(), 2);
    QCOMPARE(pickers[0].dir, saved);
    QVERIFY2(FVTestSeams::messageBoxes().value(0).text.contains(QStringLiteral("临时位置")),
             qPrintable(FVTestSeams::messageBoxes().value(0).text));
    QCOMPARE(QFileInfo(pickers[1].dir).fileName(), QFileInfo(converted).fileName());
    QVERIFY(!QFileInfo(pickers[1].dir).absolutePath().startsWith(QFileInfo(converted).absolutePath()));
    QTRY_VERIFY(QFileInfo::exists(saved));
    QCOMPARE(QFileInfo(w->getDoc()->fileName()).absoluteFilePath(), saved);

    // The window closed, its conversion folder goes; the saved file stays and reads.
    QPointer<FVFixedChildFrame> gone(w);
    w->closeFile();
    QTRY_VERIFY(!gone);
    QTRY_VERIFY(!QFileInfo::exists(converted));
    auto reopened = fixdoc::Document::open(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), 3);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestConvertedSaveApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_convertedsaveapp.moc"
