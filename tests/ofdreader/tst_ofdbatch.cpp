// Batch conversion and batch split: the workers on documents built here, every output read back,
// and the dialogs on their real widgets.
#include "FVBatchThread.h"
#include "FVConvertDlg.h"
#include "FVConvertThread.h"
#include "FVDocManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVSplitDlg.h"
#include "FVSplitThread.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "ofdbuilder.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace ofdtest;

namespace {
// The text of a page of a written document, glyphs joined.
QString pageText(const QString& path, int page)
{
    auto doc = fixdoc::Document::open(path);
    if (!doc)
        return QStringLiteral("(does not open)");
    QString s;
    for (const auto& c : doc->pageText(page))
        s += c.text;
    return s;
}

int pageCount(const QString& path)
{
    auto doc = fixdoc::Document::open(path);
    return doc ? doc->pageCount() : -1;
}

// The link target of a status label's rich text, as the label hands it on.
QString hrefOf(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().charFormat().anchorHref();
        }
    }
    return QString();
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}
} // namespace

// Receives the folder the split dialog's link opens.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestOfdBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitWorker_data();
    void splitWorker();
    void splitStopsAtFirstFailedPart();

    void splitDialogRows();
    void splitDialogResultsFollowTheirSource();
    void splitRefusesPagesOutsideTheDocument_data();
    void splitRefusesPagesOutsideTheDocument();

    void convertPresetAndFilter();
    void convertReadBack_data();
    void convertReadBack();
    void convertRetriesOnlyFailedRows();
    void convertRepeatedTargetNotRun();
    void convertLinksSurviveOddNames();
    void batchOutlivesDialogAndStopsAtExit();

private:
    QString dir();
    QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes);
    OfdChildFrame* openPath(const QString& path);
    // Runs the worker to its end; its reports, two per job.
    QList<QPair<int, QString>> runSplit(const QList<QPair<splitInfo, QString>>& jobs);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    int m_dirNo = 0;
};

void TestOfdBatch::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdBatch::init()
{
    m_mw = startWindow(WindowSetup().serviceMode(false).productRibbon().size(1200, 800), m_plugin);
}

void TestOfdBatch::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    stopWindow(m_plugin, m_mw);
}

QString TestOfdBatch::dir()
{
    const QString d = m_tmp.filePath(QString::number(++m_dirNo));
    QDir().mkpath(d);
    return d;
}

QString TestOfdBatch::writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QFile f(folder + '/' + name);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return f.fileName();
}

OfdChildFrame* TestOfdBatch::openPath(const QString& path) { return openOfdWindow(m_plugin, m_mw, path); }

QList<QPair<int, QString>> TestOfdBatch::runSplit(const QList<QPair<splitInfo, QString>>& jobs)
{
    FVSplitThread worker(nullptr);
    QList<QPair<int, QString>> reports;
    connect(&worker, &FVSplitThread::splitResult, &worker,
            [&reports](int i, QString msg) { reports << qMakePair(i, msg); }, Qt::DirectConnection);
    worker.setSplitFiles(jobs);
    worker.start();
    worker.wait();
    return reports;
}

void TestOfdBatch::splitWorker_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("minPage");
    QTest::addColumn<int>("maxPage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // Per part written: "<file>:<pages>:<text of its first page>".
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("every 5 of 1-12") << "report.ofd" << 0 << 1 << 12 << "5" << "成功"
                                     << QStringList{"report_1.ofd:5:第1页", "report_2.ofd:5:第6页", "report_3.ofd:2:第11页"};
    QTest::newRow("every 1 of 3-5") << "report.ofd" << 0 << 3 << 5 << "1" << "成功"
                                    << QStringList{"report_1.ofd:1:第3页", "report_2.ofd:1:第4页", "report_3.ofd:1:第5页"};
    QTest::newRow("N beyond the span") << "report.ofd" << 0 << 3 << 3 << "4" << "成功"
                                       << QStringList{"report_1.ofd:1:第3页"};
    QTest::newRow("page range") << "report.ofd" << 1 << 1 << 12 << "1,3,5-12" << "成功"
                                << QStringList{"report_1.ofd:10:第1页"};
    QTest::newRow("dotted name keeps its dots") << "report.final.ofd" << 0 << 1 << 12 << "6" << "成功"
                                                << QStringList{"report.final_1.ofd:6:第1页", "report.final_2.ofd:6:第7页"};
    QTest::newRow("empty span writes nothing") << "report.ofd" << 0 << 5 << 4 << "2" << "成功" << QStringList();
    QTest::newRow("empty N") << "report.ofd" << 0 << 1 << 12 << "" << "失败" << QStringList();
    QTest::newRow("N of 0") << "report.ofd" << 0 << 1 << 12 << "0" << "失败" << QStringList();
}

// The cuts, names and reports of the worker, each part read back.
void TestOfdBatch::splitWorker()
{
    QFETCH(QString, source);
    QFETCH(int, type);
    QFETCH(int, minPage);
    QFETCH(int, maxPage);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(QStringList, parts);
    const QString in = dir(), out = dir();
    splitInfo info;
    info.filePath = writeFile(in, source, ofdBytes(12));
    info.pageCount = 12;
    info.splitType = type;
    info.minPage = minPage;
    info.maxPage = maxPage;
    info.rangeText = text;
    const auto reports = runSplit({qMakePair(info, out + '/')});
    QCOMPARE(reports, (QList<QPair<int, QString>>{{0, "拆分中..."}, {0, result}}));
    QStringList written;
    for (const QString& f : filesIn(out))
        written << QStringLiteral("%1:%2:%3").arg(f).arg(pageCount(out + '/' + f)).arg(pageText(out + '/' + f, 1));
    QCOMPARE(written, parts);
}

// A folder in the way of part 2: part 1 stays, part 3 is not tried, the next job still runs.
void TestOfdBatch::splitStopsAtFirstFailedPart()
{
    const QString in = dir(), out = dir();
    QDir().mkpath(out + "/report_2.ofd");
    splitInfo a;
    a.filePath = writeFile(in, "report.ofd", ofdBytes(12));
    a.minPage = 1;
    a.maxPage = 12;
    a.rangeText = "5";
    splitInfo b = a;
    b.filePath = writeFile(in, "other.ofd", ofdBytes(3));
    b.maxPage = 3;
    b.rangeText = "3";
    const auto reports = runSplit({qMakePair(a, out + '/'), qMakePair(b, out + '/')});
    QCOMPARE(reports, (QList<QPair<int, QString>>{{0, "拆分中..."}, {0, "失败"}, {1, "拆分中..."}, {1, "成功"}}));
    QCOMPARE(filesIn(out), (QStringList{"other_1.ofd", "report_1.ofd"}));
}

// The window's saved document is row 0; adding lists new files once; each row's mode switch
// touches that row only; delete selects the row above.
void TestOfdBatch::splitDialogRows()
{
    const QString in = dir();
    OfdChildFrame* w = openPath(writeFile(in, "doc.ofd", ofdBytes(4)));
    QVERIFY(w);
    FVSplitDlg dlg(m_mw, 0);
    auto* table = dlg.findChild<QTableWidget*>("tableWidget");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(dlg.fileList().at(0).pageCount, 4);
    QCOMPARE(dlg.findChild<QLineEdit*>("maxNum0")->text(), QStringLiteral("4"));

    QStringList added;
    for (int i = 1; i <= 11; ++i)
        added << writeFile(in, QStringLiteral("f%1.ofd").arg(i, 2, 10, QLatin1Char('0')), ofdBytes(2));
    FVTestSeams::queueFileAnswers(added + QStringList{in + "/doc.ofd"});
    dlg.on_addButton_clicked();
    QCOMPARE(table->rowCount(), 12);
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("版式文档(*.ofd)"));
    QCOMPARE(table->currentRow(), 11);

    dlg.findChild<QComboBox*>("typeComb11")->setCurrentIndex(1);
    QVERIFY(!dlg.findChild<QLineEdit*>("pageRange11")->isHidden());
    QVERIFY(dlg.findChild<QLineEdit*>("pageLine11")->isHidden());
    QVERIFY(dlg.findChild<QLineEdit*>("pageRange1")->isHidden());
    QVERIFY(!dlg.findChild<QLineEdit*>("pageLine1")->isHidden());

    table->selectRow(11);
    dlg.on_deleteButton_clicked();
    QCOMPARE(table->rowCount(), 11);
    QCOMPARE(table->currentRow(), 10);
    table->selectRow(0);
    dlg.on_deleteButton_clicked();
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(dlg.fileList().at(0).filePath, added.at(0));

    // A cancelled folder choice goes back to the sources' own folders.
    FVTestSeams::queueFileAnswer(in);
    dlg.on_comboBox_activated(1);
    QCOMPARE(dlg.findChild<QLabel*>("outDirLabel")->toolTip(), in);
    FVTestSeams::queueFileAnswer(QString());
    dlg.on_comboBox_activated(1);
    QCOMPARE(dlg.findChild<QComboBox*>("comboBox")->currentIndex(), 0);
    QVERIFY(dlg.findChild<QLabel*>("outDirLabel")->text().isEmpty());
}

// A failed row is submitted again, a finished one is not; results land on their source's row
// even after the rows moved; the success link opens the output folder.
void TestOfdBatch::splitDialogResultsFollowTheirSource()
{
    const QString in = dir(), out = dir();
    OfdChildFrame* w = openPath(writeFile(in, "doc.ofd", ofdBytes(4)));
    QVERIFY(w);
    FVSplitDlg dlg(m_mw, 0);
    const QString bad = writeFile(in, "bad.ofd", ofdBytes(3));
    FVTestSeams::queueFileAnswers({bad});
    dlg.on_addButton_clicked();
    QFile::resize(bad, 10); // no longer a document: its row fails
    FVTestSeams::queueFileAnswer(out);
    dlg.on_comboBox_activated(1);
    dlg.findChild<QLineEdit*>("pageLine0")->setText("2");
    dlg.on_dlgOK_clicked();
    QTRY_COMPARE(dlg.statusText(1), QStringLiteral("失败"));
    QTRY_VERIFY(!dlg.isSplitting());
    QVERIFY(dlg.statusText(0).startsWith(QStringLiteral("成功 (<a href=")));
    QCOMPARE(filesIn(out), (QStringList{"doc_1.ofd", "doc_2.ofd"}));

    // Mend the failed source and start again: only it runs. Its results are still queued when
    // the row above goes, so they must find the source's new row.
    QFile::remove(out + "/doc_1.ofd");
    QVERIFY(!writeFile(in, "bad.ofd", ofdBytes(3)).isEmpty());
    dlg.on_dlgOK_clicked();
    dlg.findChild<QTableWidget*>("tableWidget")->selectRow(0);
    dlg.on_deleteButton_clicked();
    QTRY_VERIFY(dlg.statusText(0).startsWith(QStringLiteral("成功")));
    QTRY_VERIFY(!dlg.isSplitting());
    QCOMPARE(filesIn(out), (QStringList{"bad_1.ofd", "bad_2.ofd", "bad_3.ofd", "doc_2.ofd"}));

    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    dlg.onLinkActivated(hrefOf(dlg.statusText(0)));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(sink.urls, (QList<QUrl>{QUrl::fromLocalFile(out)}));
}

void TestOfdBatch::splitRefusesPagesOutsideTheDocument_data()
{
    QTest::addColumn<int>("mode"); // 0 every n pages, 1 a page range
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::newRow("every 0 pages") << 0 << "pageLine1" << "0";
    QTest::newRow("from page 0") << 0 << "minNum1" << "0";
    QTest::newRow("to no page") << 0 << "maxNum1" << "";
    QTest::newRow("range past the end") << 1 << "pageRange1" << "2-9";
}

// A box of the second document that names no page of it, typed in: "开始拆分" refuses with a
// message before any document is written, and no row is marked as failed.
void TestOfdBatch::splitRefusesPagesOutsideTheDocument()
{
    QFETCH(int, mode);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    const QString in = dir(), out = dir();
    QVERIFY(openPath(writeFile(in, "doc.ofd", ofdBytes(4))));
    FVSplitDlg dlg(m_mw, 0);
    FVTestSeams::queueFileAnswers({writeFile(in, "second.ofd", ofdBytes(3))});
    dlg.on_addButton_clicked();
    FVTestSeams::queueFileAnswer(out);
    dlg.on_comboBox_activated(1);
    dlg.findChild<QComboBox*>("typeComb1")->setCurrentIndex(mode);
    auto* edit = dlg.findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QVERIFY(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("second.ofd")));
    QVERIFY(!dlg.isSplitting());
    QCOMPARE(dlg.statusText(0), QString());
    QCOMPARE(dlg.statusText(1), QString());
    QCOMPARE(filesIn(out), QStringList());
}

// The button's pair picks the kind; a kind change keeps only the files of its source format.
void TestOfdBatch::convertPresetAndFilter()
{
    const QString in = dir();
    OfdChildFrame* w = openPath(writeFile(in, "a.ofd", ofdBytes(1)));
    QVERIFY(w);
    {
        FVConvertDlg dlg(m_mw, 4, 5);
        QCOMPARE(dlg.findChild<QComboBox*>("convertTypeCombo")->currentText(), QStringLiteral("PDF 转 PNG"));
        QVERIFY(dlg.files().isEmpty());
        FVConvertDlg other(m_mw, 9, 9);
        QCOMPARE(other.findChild<QComboBox*>("convertTypeCombo")->currentIndex(), 0);
    }
    FVConvertDlg dlg(m_mw, 0, 4);
    QCOMPARE(dlg.files(), QStringList{in + "/a.ofd"});
    const QStringList added{writeFile(in, "b.ofd", ofdBytes(1)), writeFile(in, "C.OFD", ofdBytes(1)),
                            writeFile(in, "c.pdf", "%PDF-1.4"), in + "/a.ofd"};
    FVTestSeams::queueFileAnswers(added);
    dlg.on_addButton_clicked();
    QCOMPARE(dlg.files().size(), 4);
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("版式文档(*.ofd)"));
    auto* kind = dlg.findChild<QComboBox*>("convertTypeCombo");
    kind->setCurrentIndex(1); // OFD 转 PNG: same source, every OFD row stays, upper case too
    QCOMPARE(dlg.files(), (QStringList{in + "/a.ofd", in + "/b.ofd", in + "/C.OFD"}));
    kind->setCurrentIndex(3); // PDF 转 OFD
    QVERIFY(dlg.files().isEmpty());
    QCOMPARE(dlg.sourceFormat(), 4);
    QCOMPARE(dlg.targetFormat(), 0);
}

void TestOfdBatch::convertReadBack_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    // Per file written: "<file>:<pages>".
    QTest::addColumn<QStringList>("outputs");
    const QStringList pagesAsPng{"doc_1.png:1", "doc_2.png:1", "doc_3.png:1"};
    const QStringList pagesAsJpg{"doc_1.jpg:1", "doc_2.jpg:1", "doc_3.jpg:1"};
    QTest::newRow("OFD to PDF") << 0 << 4 << QStringList{"doc.pdf:3"};
    QTest::newRow("OFD to PNG") << 0 << 5 << pagesAsPng;
    QTest::newRow("OFD to JPG") << 0 << 6 << pagesAsJpg;
    QTest::newRow("PDF to OFD") << 4 << 0 << QStringList{"doc.ofd:3"};
    QTest::newRow("PDF to PNG") << 4 << 5 << pagesAsPng;
    QTest::newRow("PDF to JPG") << 4 << 6 << pagesAsJpg;
    QTest::newRow("PNG to OFD") << 5 << 0 << QStringList{"doc.ofd:1"};
    QTest::newRow("PNG to PDF") << 5 << 4 << QStringList{"doc.pdf:1"};
    QTest::newRow("JPG to OFD") << 6 << 0 << QStringList{"doc.ofd:1"};
    QTest::newRow("JPG to PDF") << 6 << 4 << QStringList{"doc.pdf:1"};
}

// Each kind through the dialog and its worker into a chosen folder; every output read back,
// and the text of an OFD kept in its PDF.
void TestOfdBatch::convertReadBack()
{
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QStringList, outputs);
    const QString in = dir(), out = dir();
    const QString ofd = writeFile(in, "doc.ofd", ofdBytes(3));
    OfdChildFrame* w = openPath(ofd);
    QVERIFY(w);
    QString file = ofd;
    if (source == 4) {
        file = in + "/pdf/doc.pdf";
        QDir().mkpath(in + "/pdf");
        QCOMPARE(FVDocManager::documentConvert(ofd, file, "ofd", "pdf"), 0);
    } else if (source == 5 || source == 6) {
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        file = in + (source == 5 ? "/doc.png" : "/doc.jpg");
        QVERIFY(img.save(file));
    }
    FVConvertDlg dlg(m_mw, source, target);
    if (source != 0) {
        FVTestSeams::queueFileAnswers({file});
        dlg.on_addButton_clicked();
    }
    QCOMPARE(dlg.files(), QStringList{file});
    FVTestSeams::queueFileAnswer(out);
    dlg.on_comboBox_activated(1);
    dlg.on_dlgOK_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isConverting(), 60000);
    QTRY_VERIFY(dlg.statusText(0).startsWith(QStringLiteral("转换成功")));
    QStringList written;
    for (const QString& f : filesIn(out)) {
        const QString path = out + '/' + f;
        written << QStringLiteral("%1:%2").arg(f).arg(target == 5 || target == 6 ? (QImage(path).isNull() ? 0 : 1)
                                                                                  : pageCount(path));
    }
    QCOMPARE(written, outputs);
    if (source == 0 && target == 4)
        QVERIFY(pageText(out + "/doc.pdf", 2).contains(QStringLiteral("第2页")));
}

// Failed rows run again on the next start; finished and encrypted ones do not.
void TestOfdBatch::convertRetriesOnlyFailedRows()
{
    const QString in = dir();
    OfdChildFrame* w = openPath(writeFile(in, "good.ofd", ofdBytes(1)));
    QVERIFY(w);
    OfdBuilder enc;
    enc.addPage(QString());
    enc.setEntry("Doc_0/Encryptions.xml", "<Encryptions/>");
    const QString bad = writeFile(in, "bad.ofd", "not a package");
    FVConvertDlg dlg(m_mw, 0, 4);
    FVTestSeams::queueFileAnswers({bad, writeFile(in, "enc.ofd", enc.build())});
    dlg.on_addButton_clicked();
    dlg.on_dlgOK_clicked();
    QTRY_VERIFY(!dlg.statusText(2).isEmpty() && !dlg.statusText(2).startsWith(QStringLiteral("转换中")));
    QTRY_VERIFY(!dlg.isConverting());
    QVERIFY(dlg.statusText(0).startsWith(QStringLiteral("转换成功")));
    QCOMPARE(dlg.statusText(1), QStringLiteral("转换失败"));
    QCOMPARE(dlg.statusText(2), QStringLiteral("转换失败：文档已加密"));

    QVERIFY(QFile::remove(in + "/good.pdf"));
    QVERIFY(!writeFile(in, "bad.ofd", ofdBytes(2)).isEmpty());
    dlg.on_dlgOK_clicked();
    QTRY_VERIFY(dlg.statusText(1).startsWith(QStringLiteral("转换成功")));
    QTRY_VERIFY(!dlg.isConverting());
    QCOMPARE(pageCount(in + "/bad.pdf"), 2);
    QVERIFY(!QFile::exists(in + "/good.pdf"));
    QCOMPARE(dlg.statusText(2), QStringLiteral("转换失败：文档已加密"));
}

// Two a.ofd from different folders into one folder: the second would overwrite the first.
void TestOfdBatch::convertRepeatedTargetNotRun()
{
    const QString one = dir(), two = dir(), out = dir();
    OfdChildFrame* w = openPath(writeFile(one, "a.ofd", ofdBytes(2)));
    QVERIFY(w);
    FVConvertDlg dlg(m_mw, 0, 4);
    FVTestSeams::queueFileAnswers({writeFile(two, "a.ofd", ofdBytes(3))});
    dlg.on_addButton_clicked();
    FVTestSeams::queueFileAnswer(out);
    dlg.on_comboBox_activated(1);
    dlg.on_dlgOK_clicked();
    QTRY_COMPARE(dlg.statusText(1), QStringLiteral("转换失败"));
    QTRY_VERIFY(!dlg.isConverting());
    QVERIFY(dlg.statusText(0).startsWith(QStringLiteral("转换成功")));
    QCOMPARE(pageCount(out + "/a.pdf"), 2);
}

// A result link names its file whatever characters the name holds: a document opens in the
// program, an image folder goes to the desktop.
void TestOfdBatch::convertLinksSurviveOddNames()
{
    const QString in = dir();
    const QString odd = QStringLiteral("a\"b#c&d%20<e>");
    OfdChildFrame* w = openPath(writeFile(in, "doc.ofd", ofdBytes(2)));
    QVERIFY(w);
    const QString pdf = in + '/' + odd + ".pdf";
    QCOMPARE(FVDocManager::documentConvert(in + "/doc.ofd", pdf, "ofd", "pdf"), 0);
    {
        FVConvertDlg dlg(m_mw, 4, 0);
        FVTestSeams::queueFileAnswers({pdf});
        dlg.on_addButton_clicked();
        dlg.on_dlgOK_clicked();
        QTRY_VERIFY(dlg.statusText(0).startsWith(QStringLiteral("转换成功")));
        dlg.onLinkActivated(hrefOf(dlg.statusText(0)));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // No plug-in host here: the frame's refusal names the path it was asked to open.
        QCOMPARE(m_mw->lastOpenError(), QStringLiteral("没有能打开此类文件的插件：%1/%2.ofd").arg(in, odd));
    }

    // The desktop's opener, faked: it records its one argument.
    const QString bin = dir(), record = in + "/xdg-open.txt";
    QFile fake(bin + "/xdg-open");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(record).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    const QString folder = dir() + '/' + odd;
    QDir().mkpath(folder);
    FVConvertDlg dlg(m_mw, 0, 5);
    FVTestSeams::queueFileAnswer(folder);
    dlg.on_comboBox_activated(1);
    dlg.on_dlgOK_clicked();
    QTRY_VERIFY(dlg.statusText(0).startsWith(QStringLiteral("转换成功")));
    dlg.onLinkActivated(hrefOf(dlg.statusText(0)));
    const auto recorded = [&record] {
        QFile got(record);
        return got.open(QIODevice::ReadOnly) ? QString::fromUtf8(got.readAll()) : QString();
    };
    QTRY_COMPARE(recorded(), folder + '/');
    qputenv("PATH", path);
    QVERIFY(dlg.result() != int(QDialog::Accepted));
}

// A batch goes on after its dialog is gone; at exit a running batch stops between files and
// the program waits for it instead of destroying a running thread.
void TestOfdBatch::batchOutlivesDialogAndStopsAtExit()
{
    const QString in = dir();
    OfdChildFrame* w = openPath(writeFile(in, "w.ofd", ofdBytes(1)));
    QVERIFY(w);
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << writeFile(in, QStringLiteral("f%1.ofd").arg(i), ofdBytes(2));
    auto* dlg = new FVConvertDlg(m_mw, 0, 4);
    FVTestSeams::queueFileAnswers(files);
    dlg->on_addButton_clicked();
    dlg->on_dlgOK_clicked();
    delete dlg;
    QTRY_VERIFY(QFile::exists(in + "/f0.pdf") && QFile::exists(in + "/f1.pdf") && QFile::exists(in + "/f2.pdf"));

    const QString many = dir();
    files.clear();
    const QByteArray big = ofdBytes(60);
    for (int i = 0; i < 20; ++i)
        files << writeFile(many, QStringLiteral("m%1.ofd").arg(i, 2, 10, QLatin1Char('0')), big);
    dlg = new FVConvertDlg(m_mw, 0, 4);
    FVTestSeams::queueFileAnswers(files);
    dlg->on_addButton_clicked();
    // The window's document is listed again: its PDF of the first batch is replaced on "是".
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    dlg->on_dlgOK_clicked();
    delete dlg;
    FVBatchThread::stopAll();
    const int converted = QDir(many).entryList({"*.pdf"}, QDir::Files).size();
    QVERIFY2(converted < 20, qPrintable(QString::number(converted)));
    fvSettle(); // the workers are joined: only what they posted could still write
    QCOMPARE(QDir(many).entryList({"*.pdf"}, QDir::Files).size(), converted);
}

QTEST_MAIN(TestOfdBatch)
#include "tst_ofdbatch.moc"
