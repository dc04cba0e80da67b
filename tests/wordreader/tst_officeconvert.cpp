// Office files opened in the frame as users open them, converted for real: the office program
// makes the PDF, our converter the OFD. Its failures come from fake office programs.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "WordTestSupport.h"
#include "navipanel.h"
#include "fixdoc/fixdocument.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <poppler-qt5.h>

#include <csignal>
#include <memory>

namespace {
// The frame's OFD window of the converted document, null until the conversion has ended.
FVFixedChildFrame* convertedWindow(FVFrame* frame)
{
    auto* w = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    return w && w->getDoc() ? w : nullptr;
}

// Mean difference of two pictures over their common area, 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    const int w = qMin(x.width(), y.width()), h = qMin(x.height(), y.height());
    double sum = 0;
    for (int r = 0; r < h; ++r) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < w; ++c)
            sum += std::abs(qRed(p[c]) - qRed(q[c])) + std::abs(qGreen(p[c]) - qGreen(q[c]))
                   + std::abs(qBlue(p[c]) - qBlue(q[c]));
    }
    return w && h ? sum / (3.0 * w * h) : 255;
}

// A process that is gone: no such id, or a zombie nobody reaped.
bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

bool writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n"
            "out=\"\"; prev=\"\"\n"
            "for a in \"$@\"; do [ \"$prev\" = \"--outdir\" ] && out=\"$a\"; prev=\"$a\"; done\n"
            "echo $$ >> \"$FV_FAKE_PIDS\"\n");
    f.write(body);
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}
}

class TestOfficeConvert : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void convertsOfficeFiles_data();
    void convertsOfficeFiles();
    void headingsInOutline();
    void failuresAreTold_data();
    void failuresAreTold();

private:
    QStringList leftFolders() const;

    QTemporaryDir m_tmp;
    QString m_made;
    QString m_temp;
    FVFrame* m_frame = nullptr;
};

void TestOfficeConvert::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The converter's folders land here, so that the test sees each one come and go.
    m_temp = m_tmp.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(m_temp));
    qputenv("TMPDIR", QFile::encodeName(m_temp));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(),
             "LibreOffice is missing: run scripts/setup-deps");
    m_made = m_tmp.filePath(QStringLiteral("made"));
    QVERIFY(QDir().mkpath(m_made));
    QVERIFY2(fvMakeOfficeFiles(m_made), "python3-docx and python3-openpyxl are missing: run scripts/setup-deps");
    // The .doc comes from the .docx, through the office program.
    QProcess doc;
    doc.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
              {"--headless", "-env:UserInstallation=" + QUrl::fromLocalFile(m_tmp.filePath("docprofile")).toString(),
               "--convert-to", "doc", "--outdir", m_made, m_made + "/three.docx"});
    QVERIFY(doc.waitForFinished(240000));
    QVERIFY(QFileInfo::exists(m_made + "/three.doc"));

    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVWordRead.so")));
}

void TestOfficeConvert::init()
{
    FVTestSeams::reset();
    m_frame = new FVFrame(nullptr, false);
    m_frame->resize(1100, 800);
    m_frame->setAcceptDrops(true);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
}

void TestOfficeConvert::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    FVMainWindow::setTestSettings({});
    // Leaving the frame removes every converted file.
    QCOMPARE(leftFolders(), QStringList());
}

QStringList TestOfficeConvert::leftFolders() const
{
    return QDir(m_temp).entryList({QStringLiteral("fvoffice-*")}, QDir::Dirs | QDir::Hidden);
}

void TestOfficeConvert::convertsOfficeFiles_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("wordPage");
    QTest::newRow("docx") << "three.docx" << "report.docx" << "wordd" << 3;
    QTest::newRow("doc") << "three.doc" << "report.doc" << "wordd" << 3;
    QTest::newRow("xlsx") << "sheets.xlsx" << "sheets.xlsx" << "sheetword" << 2;
    QTest::newRow("name with blank, CJK, quote and dash") << "three.docx" << "-季度 \"报告\".docx" << "wordd" << 3;
}

void TestOfficeConvert::convertsOfficeFiles()
{
    QFETCH(QString, made);
    QFETCH(QString, name);
    QFETCH(QString, word);
    QFETCH(int, wordPage);
    // The office program's own PDF is kept by a wrapper around it, to compare with.
    const QString wrapper = m_tmp.filePath(QStringLiteral("keep-pdf.sh"));
    QVERIFY(writeScript(wrapper, "soffice \"$@\"; rc=$?\ncp \"$out\"/*.pdf \"$FV_PDF_COPY\"\nexit $rc\n"));
    const QString pdfCopy = m_tmp.filePath(QStringLiteral("office-%1.pdf").arg(QTest::currentDataTag()));
    qputenv("FV_PDF_COPY", QFile::encodeName(pdfCopy));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(m_tmp.filePath(QStringLiteral("pids"))));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), wrapper}});

    const QString folder = m_tmp.filePath(QStringLiteral("user %1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY(QFile::copy(m_made + QLatin1Char('/') + made, path));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QFile userFile(path);
    QVERIFY(userFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = userFile.readAll();

    // The GUI thread keeps answering while the conversion runs, from the request to its result:
    // a 50 ms timer keeps firing. How late it fires depends on the machine's load, so the
    // 250 ms bound is bench_office's to measure; here the worst lag is only reported.
    QElapsedTimer clock;
    qint64 last = 0, worstLag = 0;
    int ticks = 0;
    bool converting = false;
    QObject guard;
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, &guard, [&] {
        if (converting) {
            worstLag = qMax(worstLag, clock.elapsed() - last - 50);
            ++ticks;
        }
        last = clock.elapsed();
    });
    // Connected before the window's own slot, so that the result's loading is not counted.
    connect(m_frame, &FVMainWindow::wps2OfdResult, &guard, [&] { converting = false; });
    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    QVERIFY(m_frame->openFileByPath(path));
    converting = true;
    clock.start();
    tick.start();
    QVERIFY(result.wait(240000));
    tick.stop();
    const qint64 took = clock.elapsed();
    qInfo("conversion %lld ms, %d timer ticks, worst GUI lag %lld ms", took, ticks, worstLag);
    // A GUI thread that waited for the office program would not tick at all until the result.
    QVERIFY2(ticks >= qMin<qint64>(3, took / 500), qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
    QVERIFY2(result.first().at(0).toBool(), qPrintable(result.first().at(1).toString()));

    FVFixedChildFrame* w = convertedWindow(m_frame);
    QVERIFY(w);
    QCOMPARE(w->getTitle(0), QFileInfo(name).completeBaseName() + QStringLiteral(".ofd"));
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(pdfCopy));
    QVERIFY(pdf);
    QCOMPARE(w->getDoc()->getPageCount(), pdf->numPages());
    QVERIFY(pdf->numPages() >= wordPage);

    // Page 1 as the office program printed it, both at 72 dpi.
    auto ofd = fixdoc::Document::open(w->getTitle(3));
    QVERIFY(ofd);
    const QImage ours = ofd->render(1, 72.0 / 96.0);
    std::unique_ptr<Poppler::Page> first(pdf->page(0));
    const QImage theirs = first->renderToImage(72, 72);
    QVERIFY(qAbs(ours.width() - theirs.width()) <= 2 && qAbs(ours.height() - theirs.height()) <= 2);
    const double diff = meanDifference(ours, theirs);
    QVERIFY2(diff < 8, qPrintable(QString::number(diff)));

    // The word of its page is found there, through Ctrl+F.
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    FVFindDialog* find = nullptr;
    QTRY_VERIFY((find = m_frame->findChild<FVFindDialog*>()) && find->isVisible());
    find->setText(word);
    QVERIFY(find->findNext());
    QTRY_COMPARE(w->getView()->curPageNo(), wordPage);
    find->close();

    // The user's file is as it was, and nothing was written beside it.
    QVERIFY(userFile.seek(0));
    QCOMPARE(userFile.readAll(), bytes);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(leftFolders().size(), 1);
    QVERIFY(m_frame->acceptDrops());

    // The converted file goes with its window.
    QPointer<FVFixedChildFrame> closing(w);
    w->closeFile();
    QTRY_VERIFY(closing.isNull());
    QTRY_COMPARE(leftFolders(), QStringList());
}

// The document's headings are its outline: the 大纲 panel of the converted window lists them,
// and a click on one goes to its page.
void TestOfficeConvert::headingsInOutline()
{
    const QString path = m_tmp.filePath(QStringLiteral("chapters.docx"));
    QVERIFY(QFile::copy(m_made + QStringLiteral("/headings.docx"), path));
    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    QVERIFY(m_frame->openFileByPath(path));
    QVERIFY(result.wait(240000));
    QVERIFY2(result.first().at(0).toBool(), qPrintable(result.first().at(1).toString()));
    FVFixedChildFrame* w = convertedWindow(m_frame);
    QVERIFY(w);
    QCOMPARE(w->getDoc()->getPageCount(), 2);

    QWidget* panel = fvNaviPanel(w);
    QVERIFY(panel);
    w->showNaviPanel(true);
    QVERIFY(QMetaObject::invokeMethod(panel, "on_toolbar_clicked", Q_ARG(int, 0)));
    QTreeWidget* tree = nullptr;
    for (QWidget* v : panel->findChildren<QWidget*>())
        if (v->inherits("FVOutLineView"))
            tree = v->findChild<QTreeWidget*>();
    QVERIFY(tree);
    QStringList rows;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* p, const QString& indent) {
        for (int i = 0; i < p->childCount(); ++i) {
            rows << indent + p->child(i)->text(0).trimmed();
            walk(p->child(i), indent + QLatin1Char(' '));
        }
    };
    QTRY_VERIFY(tree->topLevelItemCount() > 0);
    tree->expandAll();
    walk(tree->invisibleRootItem(), QString());
    QCOMPARE(rows,
             (QStringList{QStringLiteral("第一章 总则"), QStringLiteral("第二章 细则"), QStringLiteral(" 2.1 小节")}));

    QCOMPARE(w->getView()->curPageNo(), 1);
    QTreeWidgetItem* second = tree->topLevelItem(1);
    tree->scrollToItem(second);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(second).center());
    QTRY_COMPARE(w->getView()->curPageNo(), 2);
}

void TestOfficeConvert::failuresAreTold_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no program at all
    QTest::addColumn<QString>("text");
    QTest::newRow("no program") << QByteArray() << "转换失败：未找到文档转换程序";
    QTest::newRow("exit 1") << QByteArray("exit 1\n") << "转换失败：无法读取该文档";
    QTest::newRow("exit 0 without PDF") << QByteArray("exit 0\n") << "转换失败：无法读取该文档";
    QTest::newRow("not a PDF") << QByteArray("echo plain > \"$out/source.pdf\"\nexit 0\n")
                               << "转换失败：无法读取该文档";
    QTest::newRow("hangs") << QByteArray("sleep 300 &\necho $! >> \"$FV_FAKE_PIDS\"\nwait\n") << "转换失败：转换超时";
}

void TestOfficeConvert::failuresAreTold()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, text);
    const QString pids = m_tmp.filePath(QStringLiteral("pids-%1").arg(QTest::currentDataTag()));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(pids));
    const QString program = m_tmp.filePath(QStringLiteral("fake-%1.sh").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (!script.isEmpty())
        QVERIFY(writeScript(program, script));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), program},
                                   {QStringLiteral("OfficeConvertTimeout"), 3}});
    const QString path = m_tmp.filePath(QStringLiteral("fail.docx"));
    if (!QFileInfo::exists(path))
        QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), path));

    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(m_frame->openFileByPath(path));
    QPointer<FVChildFrame> w = m_frame->activeMdiChild();
    QVERIFY(w);
    QVERIFY(!m_frame->acceptDrops());
    // One conversion at a time.
    QCOMPARE(m_frame->dynamicCall(QStringLiteral("wps2ofd"), {path}), QVariant(false));
    QVERIFY(result.wait(60000));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().at(1).toString(), text);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, text);
    QTRY_VERIFY(w.isNull());
    QVERIFY(m_frame->childFrames().isEmpty());
    QVERIFY(m_frame->acceptDrops());
    QCOMPARE(leftFolders(), QStringList());
    QFile started(pids);
    if (started.open(QIODevice::ReadOnly))
        for (const QByteArray& id : started.readAll().split('\n'))
            if (!id.trimmed().isEmpty())
                QTRY_VERIFY2(processGone(id.trimmed().toLongLong()), id.constData());
}

QTEST_MAIN(TestOfficeConvert)
#include "tst_officeconvert.moc"
