// Office files opened in the frame as users open them, converted for real: the office program
// makes the PDF, our converter the OFD. Its failures come from fake office programs.
#include "FVBusyMark.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVOfficeConverter.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "WordTestSupport.h"
#include "childpids.h"
#include "httpserver.h"
#include "navipanel.h"
#include "peakmemory.h"
#include "selfchild.h"
#include "fixdoc/fixdocument.h"
#include "settle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>
#include <poppler-qt5.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>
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

const char kCancelChildEnv[] = "FV_TEST_OFFICE_CANCEL_CHILD";

// A compound file (512-byte sectors) holding `streams`, each 4 kB and taken from its bytes:
// sector 0 is the allocation table, sector 1 the directory, the streams follow.
QByteArray compoundFile(const QList<QPair<QString, QByteArray>>& streams)
{
    const auto put32 = [](QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
    const auto put16 = [](QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    put16(header, 0x18, 0x3E);
    put16(header, 0x1A, 3);
    put16(header, 0x1C, 0xFFFE);
    put16(header, 0x1E, 9);
    put16(header, 0x20, 6);
    put32(header, 0x2C, 1);
    put32(header, 0x30, 1);
    put32(header, 0x38, 4096);
    put32(header, 0x3C, 0xFFFFFFFE);
    put32(header, 0x44, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i)
        put32(header, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    QByteArray fat(512, '\xFF'), dir(512, '\0');
    put32(fat, 0, 0xFFFFFFFD);
    put32(fat, 4, 0xFFFFFFFE);
    QByteArray data;
    const auto entry = [&](int index, const QString& name, quint8 type, quint32 child, quint32 right, quint32 start,
                           quint32 size) {
        const int at = index * 128;
        for (int c = 0; c < name.size(); ++c)
            put16(dir, at + 2 * c, name.at(c).unicode());
        put16(dir, at + 0x40, quint16(2 * name.size() + 2));
        dir[at + 0x42] = char(type);
        dir[at + 0x43] = 1;
        put32(dir, at + 0x44, 0xFFFFFFFF);
        put32(dir, at + 0x48, right);
        put32(dir, at + 0x4C, child);
        put32(dir, at + 0x74, start);
        put32(dir, at + 0x78, size);
    };
    entry(0, QStringLiteral("Root Entry"), 5, streams.isEmpty() ? 0xFFFFFFFF : 1, 0xFFFFFFFF, 0xFFFFFFFE, 0);
    for (int k = 0; k < streams.size() && k < 3; ++k) {
        const quint32 first = quint32(2 + 8 * k);
        for (quint32 n = 0; n < 8; ++n)
            put32(fat, int(4 * (first + n)), n == 7 ? 0xFFFFFFFE : first + n + 1);
        entry(k + 1, streams.at(k).first, 2, 0xFFFFFFFF, k + 1 < streams.size() ? quint32(k + 2) : 0xFFFFFFFF, first,
              4096);
        data += streams.at(k).second.leftJustified(4096, '\0', true);
    }
    return header + fat + dir + data;
}

// The first 4 kB of a Word 97 document, encrypted or not (the flag in its file information block).
QByteArray word97Stream(bool encrypted)
{
    QByteArray fib(4096, '\0');
    qToLittleEndian<quint16>(0xA5EC, fib.data());
    qToLittleEndian<quint16>(0x00C1, fib.data() + 2);
    qToLittleEndian<quint16>(encrypted ? 0x0300 : 0x0200, fib.data() + 0x0A);
    return fib;
}

// Lets events run until `done` holds or `ms` have passed; whether it holds.
template <typename F>
bool waitFor(F done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

// The processor time this process has used, over all its threads, in milliseconds.
qint64 cpuMs()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The child's part, in a process of its own so that nothing earlier holds memory: in one frame,
// a short conversion shown and closed (libraries and fonts loaded), then a long one cancelled
// with 取消 while its pages come in. `folder` holds the fake office program, the .docx and the
// PDFs. Prints "before=<kB> during=<kB> after=<kB> pages=<n> results=<n> cpu=<ms>": resident
// memory before the long conversion, while it ran and once its step had ended, and the
// processor time of the half second after that (for the benchmark notes).
int cancelInChild(const QString& folder)
{
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), folder + QStringLiteral("/fake.sh")}});
    FVFrame frame(nullptr, false);
    frame.resize(1100, 800);
    frame.show();
    int results = 0;
    QObject::connect(&frame, &FVMainWindow::wps2OfdResult, [&] { ++results; });
    const QString docx = folder + QStringLiteral("/child.docx");
    auto converting = [&](const char* pdf) {
        qputenv("FV_LONG_PDF", QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(pdf)));
        return frame.openFileByPath(docx);
    };
    // The waits below only catch a hang: a busy machine converts many times slower.
    if (!converting("short.pdf") || !waitFor([&] { return convertedWindow(&frame); }, 200000))
        return 3;
    for (FVChildFrame* c : frame.childFrames())
        c->closeFile();
    if (!waitFor([&] { return frame.childFrames().isEmpty(); }, 10000))
        return 4;
    fvSettle(); // the closed windows are deleted
    const qint64 before = fvResidentKb();

    results = 0;
    if (!converting("long.pdf"))
        return 5;
    const QRegularExpression page(QStringLiteral("第 (\\d+) 页"));
    FVOfficeConverter* converter = frame.officeConverter();
    auto pagesDone = [&] { return page.match(converter->stageText()).captured(1).toInt(); };
    if (!waitFor([&] { return pagesDone() >= 1200; }, 200000))
        return 6;
    const qint64 during = fvResidentKb();
    const int pages = pagesDone();
    QPointer<FVChildFrame> w = frame.activeMdiChild();
    auto* mark = w ? w->findChild<FVBusyMark*>() : nullptr;
    if (!mark)
        return 7;
    QTest::mouseClick(mark->cancelButton(), Qt::LeftButton);
    // The step has ended once its folder is gone.
    const QString temp = qEnvironmentVariable("TMPDIR");
    if (!waitFor(
            [&] { return w.isNull() && QDir(temp).entryList({QStringLiteral("fvoffice-*")}, QDir::Dirs).isEmpty(); },
            60000))
        return 8;
    const qint64 cpuBefore = cpuMs();
    QTest::qWait(500); // the work done in half a second of idleness is what is measured
    std::printf("before=%lld during=%lld after=%lld pages=%d results=%d cpu=%lld\n", before, during, fvResidentKb(),
                pages, results, cpuMs() - cpuBefore);
    std::fflush(stdout);
    return 0;
}

// The network namespace a process runs in, as the kernel names it.
QString netNamespace(const QString& pid)
{
    char buf[256] = {};
    const ssize_t n =
        ::readlink(QFile::encodeName(QStringLiteral("/proc/%1/ns/net").arg(pid)).constData(), buf, sizeof buf - 1);
    return n > 0 ? QString::fromLatin1(buf, int(n)) : QString();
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
    void missingOfficialFacesTakeTheirStyle();
    void fileSavedInTheConversionFolderStays();
    void failuresAreTold_data();
    void failuresAreTold();
    void fetchesNothingTheDocumentNames_data();
    void fetchesNothingTheDocumentNames();
    void timeLimitEndsTheOfdStep();
    void showsStagesAndCancelEndsTheOfdStep();
    void cancelEndsTheOfficeProgramAndItsChildren();
    void memoryBoundStopsTheOfficeProgram();
    void cancelDuringTheOfdStepGivesItsMemoryBack();

private:
    QStringList leftFolders() const;
    FVFixedChildFrame* openConverted(const QString& made, const QString& path, QString* why);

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

// Copies the made file `made` to `path`, opens it in the frame as the user does and waits for
// the converted window; null, with the reason in *why, when it did not come.
FVFixedChildFrame* TestOfficeConvert::openConverted(const QString& made, const QString& path, QString* why)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    if (!QFile::copy(m_made + QLatin1Char('/') + made, path) || !m_frame->openFileByPath(path)) {
        *why = QStringLiteral("%1 did not open").arg(path);
        return nullptr;
    }
    if (!result.wait(240000) || !result.first().at(0).toBool()) {
        *why = result.isEmpty() ? QStringLiteral("no result") : result.first().at(1).toString();
        return nullptr;
    }
    FVFixedChildFrame* w = convertedWindow(m_frame);
    if (!w)
        *why = QStringLiteral("no converted window");
    return w;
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

// The first Ctrl+S offers the office file's folder. The converter's own folder goes when the
// window closes: a user who picks it all the same is told so and picks again; only what the
// conversion made goes, and the user's file stays where it was saved.
void TestOfficeConvert::fileSavedInTheConversionFolderStays()
{
    const QString path = m_tmp.filePath(QStringLiteral("keep/report.docx"));
    QString why;
    FVFixedChildFrame* w = openConverted(QStringLiteral("three.docx"), path, &why);
    QVERIFY2(w, qPrintable(why));
    const QString folder = QFileInfo(w->getTitle(3)).absolutePath();
    QCOMPARE(leftFolders().size(), 1);
    const QString refused = folder + QStringLiteral("/mine.ofd");
    const QString saved = QFileInfo(path).absolutePath() + QStringLiteral("/mine.ofd");
    FVTestSeams::queueFileAnswer(refused);
    FVTestSeams::queueFileAnswer(saved);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QCOMPARE(FVTestSeams::filePickers().value(0).dir, QFileInfo(path).absolutePath() + QStringLiteral("/report.ofd"));
    QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("是临时位置")),
             qPrintable(FVTestSeams::lastMessageBox().text));
    QTRY_VERIFY(QFileInfo::exists(saved));
    QVERIFY(!QFileInfo::exists(refused));

    QPointer<FVFixedChildFrame> closing(w);
    w->closeFile();
    QTRY_VERIFY(closing.isNull());
    QTRY_COMPARE(leftFolders(), QStringList());
    auto reopened = fixdoc::Document::open(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), 3);
}

// The document's headings are its outline: the 大纲 panel of the converted window lists them,
// and a click on one goes to its page.
void TestOfficeConvert::headingsInOutline()
{
    QString why;
    FVFixedChildFrame* w =
        openConverted(QStringLiteral("headings.docx"), m_tmp.filePath(QStringLiteral("chapters.docx")), &why);
    QVERIFY2(w, qPrintable(why));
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

// A notice set in 方正小标宋 and 仿宋, which are not installed, is shown in the installed serif
// CJK face (Latin letters too), not in the sans-serif faces the office program fell back to;
// each face travels once, and the text reads as written.
void TestOfficeConvert::missingOfficialFacesTakeTheirStyle()
{
    QString why;
    FVFixedChildFrame* w =
        openConverted(QStringLiteral("official.docx"), m_tmp.filePath(QStringLiteral("notice.docx")), &why);
    QVERIFY2(w, qPrintable(why));
    auto ofd = fixdoc::Document::open(w->getTitle(3));
    QVERIFY(ofd);
    QStringList faces;
    for (const fixdoc::FontResource& font : ofd->fontResources())
        faces << (font.family.isEmpty() ? font.name : font.family);
    const QString told = faces.join(QStringLiteral(", "));
    QVERIFY2(!faces
                  .filter(QRegularExpression(QStringLiteral("serif.*cjk|cjk.*serif"),
                                             QRegularExpression::CaseInsensitiveOption))
                  .isEmpty(),
             qPrintable(told));
    QVERIFY2(
        faces.filter(QRegularExpression(QStringLiteral("sans"), QRegularExpression::CaseInsensitiveOption)).isEmpty(),
        qPrintable(told));
    QCOMPARE(faces.size(), QSet<QString>(faces.begin(), faces.end()).size());
    // The characters read in the source's order, mixed Latin included.
    const QString page = ofd->pageString(1).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(
        page.contains(QStringLiteral("关于印发办公文档转换办法的通知各单位：现将OFD2024办法印发给你们，请认真执行。"
                                     "officialword0")),
        qPrintable(page));
}

void TestOfficeConvert::failuresAreTold_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no program at all
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a good .docx
    QTest::addColumn<QString>("text");
    QTest::newRow("no program") << QByteArray() << "fail.docx" << QByteArray() << "转换失败：未找到文档转换程序";
    QTest::newRow("exit 1") << QByteArray("exit 1\n") << "fail.docx" << QByteArray() << "转换失败：无法读取该文档";
    QTest::newRow("exit 0 without PDF") << QByteArray("exit 0\n") << "fail.docx" << QByteArray()
                                        << "转换失败：无法读取该文档";
    QTest::newRow("not a PDF") << QByteArray("echo plain > \"$out/source.pdf\"\nexit 0\n") << "fail.docx"
                               << QByteArray() << "转换失败：无法读取该文档";
    QTest::newRow("hangs") << QByteArray("sleep 300 &\necho $! >> \"$FV_FAKE_PIDS\"\nwait\n") << "fail.docx"
                           << QByteArray() << "转换失败：转换超时";
    // The office program reads stray bytes as text and makes pages of them: not started at all.
    QByteArray stray(6000, '\0');
    for (int i = 0; i < stray.size(); ++i)
        stray[i] = char((i * 131 + 7) % 256);
    const QByteArray madeAPdf("cp \"$FV_GOOD_PDF\" \"$out/source.pdf\"\n");
    QTest::newRow("damaged: stray bytes") << madeAPdf << "damaged.docx" << stray << "转换失败：文档已损坏，无法读取";
    QTest::newRow("damaged: zeros") << madeAPdf << "zeros.xlsx" << QByteArray(4096, '\0')
                                    << "转换失败：文档已损坏，无法读取";
    // The office program, running alone, fails on a document that asks for a password.
    const QString password = QStringLiteral("转换失败：文档设有打开密码，请先取消密码再打开");
    QTest::newRow("password: encrypted package")
        << QByteArray("exit 0\n") << "locked.docx"
        << compoundFile({{QStringLiteral("EncryptionInfo"), "info"}, {QStringLiteral("EncryptedPackage"), "data"}})
        << password;
    QTest::newRow("password: Word 97") << QByteArray("exit 0\n") << "locked.doc"
                                       << compoundFile({{QStringLiteral("WordDocument"), word97Stream(true)}})
                                       << password;
    QTest::newRow("Word 97 without password")
        << QByteArray("exit 0\n") << "plain.doc"
        << compoundFile({{QStringLiteral("WordDocument"), word97Stream(false)}}) << "转换失败：无法读取该文档";
}

void TestOfficeConvert::failuresAreTold()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    const QString pids = m_tmp.filePath(QStringLiteral("pids-%1").arg(QTest::currentDataTag()));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(pids));
    const QString program = m_tmp.filePath(QStringLiteral("fake-%1.sh").arg(QTest::currentDataTag()).replace(' ', '-'));
    if (!script.isEmpty())
        QVERIFY(writeScript(program, script));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), program},
                                   {QStringLiteral("OfficeConvertTimeout"), 3}});
    const QString path = m_tmp.filePath(name);
    if (content.isEmpty() && !QFileInfo::exists(path))
        QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), path));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    const QString goodPdf = m_tmp.filePath(QStringLiteral("good.pdf"));
    QFile good(goodPdf);
    QVERIFY(good.open(QIODevice::WriteOnly) && good.write(fvLongPdf(1)) > 0);
    good.close();
    qputenv("FV_GOOD_PDF", QFile::encodeName(goodPdf));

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
    if (QByteArray(QTest::currentDataTag()).startsWith("damaged"))
        QVERIFY2(!QFileInfo::exists(pids), "the office program was started");
    QFile started(pids);
    if (started.open(QIODevice::ReadOnly))
        for (const QByteArray& id : started.readAll().split('\n'))
            if (!id.trimmed().isEmpty())
                QTRY_VERIFY2(fvProcessGone(id.trimmed().toLongLong()), id.constData());
}

void TestOfficeConvert::fetchesNothingTheDocumentNames_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::newRow("own network") << true;
    QTest::newRow("machine's network, profile alone") << false;
}

// A picture linked from a .docx and an HTML file's stylesheet and picture on a local server:
// converting them sends the server nothing, and the documents still convert.
void TestOfficeConvert::fetchesNothingTheDocumentNames()
{
    QFETCH(bool, isolated);
    FVOfficeConverter::setNetworkIsolation(isolated);
    const auto restore = qScopeGuard([] { FVOfficeConverter::setNetworkIsolation(true); });
    fvtest::HttpServer server;
    QVERIFY(server.isListening());
    server.setFile(QStringLiteral("/pic.png"), QByteArray());
    QSignalSpy requests(&server, &QTcpServer::newConnection);

    const QString folder = m_tmp.filePath(QStringLiteral("remote-%1").arg(isolated));
    QVERIFY(QDir().mkpath(folder));
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(FV_SOURCE_DIR "/tests/wordreader/make_office_files.py"), QStringLiteral("--linked"),
                folder, server.url("/pic.png")});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
    const QString html = folder + QStringLiteral("/styled.html");
    QFile h(html);
    QVERIFY(h.open(QIODevice::WriteOnly));
    h.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\""
            + server.url("/style.css").toUtf8() + "\"><title>t</title></head><body><p>styled page</p><img src=\""
            + server.url("/img.png").toUtf8() + "\"></body></html>\n");
    h.close();

    // A stand-in that records where the office program runs, then is the office program.
    const QString wrapper = m_tmp.filePath(QStringLiteral("where.sh"));
    const QString where = m_tmp.filePath(QStringLiteral("where-%1").arg(isolated));
    QVERIFY(writeScript(wrapper, "readlink /proc/self/ns/net > \"$FV_WHERE\"\nexec soffice \"$@\"\n"));
    qputenv("FV_WHERE", QFile::encodeName(where));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(m_tmp.filePath(QStringLiteral("pids"))));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), wrapper}});

    for (const QString& path : {folder + QStringLiteral("/linked.docx"), html}) {
        QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
        // The .docx the user's way; HTML only through the main window's verb.
        if (path.endsWith(QLatin1String(".docx")))
            QVERIFY(m_frame->openFileByPath(path));
        else
            QVERIFY(m_frame->dynamicCall(QStringLiteral("wps2ofd"), {path}).toBool());
        QVERIFY(result.wait(240000));
        QVERIFY2(result.first().at(0).toBool(), qPrintable(path + ": " + result.first().at(1).toString()));
        QTest::qWait(200); // a late request would arrive meanwhile: the time is what is looked at
        QVERIFY2(requests.isEmpty(), qPrintable(path));
        QFile w(where);
        QVERIFY(w.open(QIODevice::ReadOnly));
        const QString ns = QString::fromLatin1(w.readAll().trimmed());
        QVERIFY(!ns.isEmpty());
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-current-user"),
                                                QStringLiteral("--net"), QStringLiteral("true")});
        const bool namespacesAllowed = probe.waitForFinished(10000) && probe.exitCode() == 0;
        if (isolated && namespacesAllowed)
            QVERIFY2(ns != netNamespace(QStringLiteral("self")), qPrintable(ns));
        else
            QCOMPARE(ns, netNamespace(QStringLiteral("self")));
    }
    for (FVChildFrame* c : m_frame->childFrames())
        c->closeFile();
    QTRY_VERIFY(m_frame->childFrames().isEmpty());
}

// The limit is one for the whole conversion: a PDF that takes long to become OFD ends with the
// limit, not after it, and its folder goes once the step has stopped.
void TestOfficeConvert::timeLimitEndsTheOfdStep()
{
    const QString pdf = m_tmp.filePath(QStringLiteral("long.pdf"));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(fvLongPdf(3000));
    f.close();
    const QString program = m_tmp.filePath(QStringLiteral("fake-long.sh"));
    QVERIFY(writeScript(program, "cp \"$FV_LONG_PDF\" \"$out/source.pdf\"\n"));
    qputenv("FV_LONG_PDF", QFile::encodeName(pdf));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(m_tmp.filePath(QStringLiteral("pids"))));
    FVMainWindow::setTestSettings(
        {{QStringLiteral("OfficeConverter"), program}, {QStringLiteral("OfficeConvertTimeout"), 3}});
    const QString path = m_tmp.filePath(QStringLiteral("long.docx"));
    if (!QFileInfo::exists(path))
        QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), path));

    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_frame->openFileByPath(path));
    QVERIFY(result.wait(120000));
    const qint64 took = clock.elapsed();
    QCOMPARE(result.first().at(1).toString(), QStringLiteral("转换失败：转换超时"));
    QVERIFY2(took < 6000, qPrintable(QString::number(took)));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("转换失败：转换超时"));
    QTRY_VERIFY(m_frame->childFrames().isEmpty());
    QVERIFY(!m_frame->officeConverter()->isBusy());
    // The step stops at its next page.
    QTRY_COMPARE_WITH_TIMEOUT(leftFolders(), QStringList(), 10000);
}

// Under the busy overlay, which covers the navigation strip too: the office program's stage,
// then the pages as they come in; 取消 then ends the OFD step, and the window and its folder go.
void TestOfficeConvert::showsStagesAndCancelEndsTheOfdStep()
{
    const QString pdf = m_tmp.filePath(QStringLiteral("long.pdf"));
    if (!QFileInfo::exists(pdf)) {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fvLongPdf(3000));
    }
    const QString program = m_tmp.filePath(QStringLiteral("fake-staged.sh"));
    QVERIFY(writeScript(program, "sleep 1\necho \"convert in -> out using filter : writer_pdf_Export\"\n"
                                 "sleep 2\ncp \"$FV_LONG_PDF\" \"$out/source.pdf\"\n"));
    qputenv("FV_LONG_PDF", QFile::encodeName(pdf));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(m_tmp.filePath(QStringLiteral("pids"))));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), program}});
    const QString path = m_tmp.filePath(QStringLiteral("staged.docx"));
    if (!QFileInfo::exists(path))
        QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), path));

    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    QVERIFY(m_frame->openFileByPath(path));
    QPointer<FVChildFrame> w = m_frame->activeMdiChild();
    QVERIFY(w);
    auto* mark = w->findChild<FVBusyMark*>();
    QVERIFY(mark && mark->isVisible());
    QCOMPARE(mark->text(), QStringLiteral("正在转换中，请耐心等待\nLibreOffice 正在打开文档"));
    QTRY_COMPARE_WITH_TIMEOUT(mark->text(), QStringLiteral("正在转换中，请耐心等待\nLibreOffice 正在导出 PDF"), 10000);

    // The navigation strip is under the overlay: a click there reaches the overlay.
    QWidget* panel = fvNaviPanel(w);
    QVERIFY(panel && panel->isVisible());
    for (const QPoint& p : {panel->rect().topLeft() + QPoint(10, 10), panel->rect().center()}) {
        QWidget* hit = w->childAt(panel->mapTo(w, p));
        QVERIFY(hit);
        QVERIFY2(hit == mark || mark->isAncestorOf(hit), hit->metaObject()->className());
    }

    const QRegularExpression pages(
        QStringLiteral("^正在转换中，请耐心等待\n正在生成 OFD 文档：第 (\\d+) 页，共 3000 页$"));
    QTRY_VERIFY_WITH_TIMEOUT(pages.match(mark->text()).hasMatch(), 20000);
    const int first = pages.match(mark->text()).captured(1).toInt();
    QTRY_VERIFY_WITH_TIMEOUT(pages.match(mark->text()).captured(1).toInt() > first, 10000);
    QVERIFY(result.isEmpty());

    QTest::mouseClick(mark->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    QVERIFY(!m_frame->officeConverter()->isBusy());
    QVERIFY(m_frame->acceptDrops());
    QTRY_COMPARE_WITH_TIMEOUT(leftFolders(), QStringList(), 10000);
}

// 取消 while the office program runs (and has started a child of its own): both end at once,
// the folder goes, and nothing arrives after the cancellation's own report.
void TestOfficeConvert::cancelEndsTheOfficeProgramAndItsChildren()
{
    const QString pids = m_tmp.filePath(QStringLiteral("pids-cancel"));
    QFile::remove(pids);
    qputenv("FV_FAKE_PIDS", QFile::encodeName(pids));
    const QString program = m_tmp.filePath(QStringLiteral("fake-busy.sh"));
    QVERIFY(writeScript(program, "sleep 300 &\necho $! >> \"$FV_FAKE_PIDS\"\nwait\n"));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), program}});
    const QString path = m_tmp.filePath(QStringLiteral("busy.docx"));
    if (!QFileInfo::exists(path))
        QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), path));

    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    QVERIFY(m_frame->openFileByPath(path));
    QPointer<FVChildFrame> w = m_frame->activeMdiChild();
    QVERIFY(w);
    auto* mark = w->findChild<FVBusyMark*>();
    QVERIFY(mark && mark->isVisible());
    QList<qint64> started;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile f(pids);
            started.clear();
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& id : f.readAll().split('\n'))
                    if (!id.trimmed().isEmpty())
                        started << id.trimmed().toLongLong();
            return started.size() == 2;
        }(),
        20000);
    QVERIFY(!m_temp.isEmpty() && !leftFolders().isEmpty());

    QTest::mouseClick(mark->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    QVERIFY(!m_frame->officeConverter()->isBusy());
    // Gone soon after the cancel; a loaded machine may take a while to reap them.
    for (qint64 id : started)
        QTRY_VERIFY2_WITH_TIMEOUT(fvProcessGone(id), QByteArray::number(id).constData(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(leftFolders(), QStringList(), 30000);
    const int reported = result.size();
    QVERIFY(reported <= 1);
    QTest::qWait(500); // a late result would come meanwhile: the time is what is looked at
    QCOMPARE(result.size(), reported);
}

// An office program that grows past "OfficeConvertMemoryLimit" (counted with the processes it
// started) is stopped with them, and the user is told why.
void TestOfficeConvert::memoryBoundStopsTheOfficeProgram()
{
    const QString pids = m_tmp.filePath(QStringLiteral("pids-memory"));
    QFile::remove(pids);
    qputenv("FV_FAKE_PIDS", QFile::encodeName(pids));
    const QString program = m_tmp.filePath(QStringLiteral("fake-grows.sh"));
    // The worker writes 300 MB and keeps it, as a runaway layout would.
    QVERIFY(writeScript(program, "python3 -c 'import time; b = bytearray(b\"x\") * (300 << 20); time.sleep(300)' &\n"
                                 "echo $! >> \"$FV_FAKE_PIDS\"\nwait\n"));
    FVMainWindow::setTestSettings({{QStringLiteral("OfficeConverter"), program},
                                   {QStringLiteral("OfficeConvertMemoryLimit"), 100}});
    const QString path = m_tmp.filePath(QStringLiteral("grows.docx"));
    if (!QFileInfo::exists(path))
        QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), path));

    QSignalSpy result(m_frame, &FVMainWindow::wps2OfdResult);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(m_frame->openFileByPath(path));
    QVERIFY(result.wait(120000));
    const QString told = QStringLiteral("转换失败：转换所需内存超过上限 100 MB");
    QCOMPARE(result.first().at(1).toString(), told);
    QCOMPARE(FVTestSeams::lastMessageBox().text, told);
    QTRY_VERIFY(m_frame->childFrames().isEmpty());
    QFile started(pids);
    QVERIFY(started.open(QIODevice::ReadOnly));
    for (const QByteArray& id : started.readAll().split('\n'))
        if (!id.trimmed().isEmpty())
            QTRY_VERIFY2(fvProcessGone(id.trimmed().toLongLong()), id.constData());
    QTRY_COMPARE_WITH_TIMEOUT(leftFolders(), QStringList(), 10000);
}

// 取消 while the pages come in: the step stops, and the memory it took (the pages converted so
// far, the PDF it read) is given back; only the cancellation's own report arrives. Measured in
// a child process of its own, against what it held before that conversion.
void TestOfficeConvert::cancelDuringTheOfdStepGivesItsMemoryBack()
{
    const QString folder = m_tmp.filePath(QStringLiteral("cancelchild"));
    QVERIFY(QDir().mkpath(folder));
    for (const auto& pdf : {qMakePair(QStringLiteral("short.pdf"), 3), qMakePair(QStringLiteral("long.pdf"), 3000)}) {
        QFile f(folder + QLatin1Char('/') + pdf.first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fvLongPdf(pdf.second));
    }
    QVERIFY(writeScript(folder + QStringLiteral("/fake.sh"), "cp \"$FV_LONG_PDF\" \"$out/source.pdf\"\n"));
    QVERIFY(QFile::copy(m_made + QStringLiteral("/three.docx"), folder + QStringLiteral("/child.docx")));
    qputenv("FV_FAKE_PIDS", QFile::encodeName(m_tmp.filePath(QStringLiteral("pids-child"))));

    QString why;
    const QByteArray line = fvSelfChildLines(kCancelChildEnv, folder, &why, 500000).value(0);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^before=(\\d+) during=(\\d+) after=(\\d+) pages=(\\d+) results=(\\d+) cpu=(-?\\d+)$"))
            .match(QString::fromUtf8(line));
    QVERIFY2(m.hasMatch(), line.constData());
    qInfo("%s", line.constData());
    const qint64 before = m.captured(1).toLongLong(), during = m.captured(2).toLongLong(),
                 after = m.captured(3).toLongLong();
    // The step had taken enough for its return to be seen.
    QVERIFY2(during - before > 16 * 1024, line.constData());
    // Back within a fifth of what it took, or a few megabytes of what the frame keeps.
    QVERIFY2(after - before < qMax<qint64>(8 * 1024, (during - before) / 5), line.constData());
    QCOMPARE(m.captured(5).toInt(), 1);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable(kCancelChildEnv);
    if (!child.isEmpty())
        return cancelInChild(child);
    TestOfficeConvert test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_officeconvert.moc"
