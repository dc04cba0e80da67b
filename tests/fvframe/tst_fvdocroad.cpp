// The frame opens OFD, PDF and image files into a document and hands it to the plug-in;
// the fixed window base then answers from that document and closes it with the window.
#include "FVAbstractPlugin.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPluginHost.h"
#include "FVTestSeams.h"
#include "Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "samples.h"
#include "ofdbuilder.h"

namespace {

// Counts how the frame comes to it, by document or by path, so a test can tell which of the two
// openFile overloads was chosen. It makes a real window for a document it accepts.
class DocPlugin : public FVAbstractPlugin
{
public:
    explicit DocPlugin(FVMainWindow* mw) : m_mw(mw) {}
    QStringList supportFileFormat() override { return {"ofd", "fvt"}; }
    bool openFile(FVDocument* doc, bool) override
    {
        // Counted before any check, so a document that is then refused still shows as offered.
        ++documentsOffered;
        // A refusal leaves doc untouched. refusedDocumentIsClosed then expects it gone from the
        // manager, so closing it is the caller's part.
        if (!doc || refuse)
            return false;
        auto* w = new FVFixedChildFrame(m_mw, false);
        // The window is not in the frame yet, so a failed load deletes it here; otherwise it would
        // stay behind without a tab.
        if (!w->loadFile(doc)) {
            delete w;
            return false;
        }
        m_mw->addChildFrame(w, true);
        return true;
    }
    bool openFile(const QString&, bool) override
    {
        // This overload refuses whatever it gets, so a test on this road reads the counter and not
        // the result.
        ++pathsOffered;
        return false;
    }
    int documentsOffered = 0;
    int pathsOffered = 0;
    bool refuse = false;

private:
    FVMainWindow* m_mw;
};

// Serves a single plug-in without owning it. Each test declares the plug-in before the host, so
// the pointer stays good as long as the host lives.
class Host : public FVPluginHost
{
public:
    explicit Host(FVAbstractPlugin* p) : m_p(p) {}
    QList<FVAbstractPlugin*> plugins() const override { return {m_p}; }
    FVAbstractPlugin* pluginForSuffix(const QString& s) override
    {
        // The list holds lower-case suffixes and contains() minds case, so the suffix is lowered
        // first: "OFD" finds the plug-in, "pdf" gives null.
        return m_p->supportFileFormat().contains(s.toLower()) ? m_p : nullptr;
    }
    void offerControl(const QString&, FVRibbonBar*, FVChildFrame*) override {}
    QList<QWidget*> funcButtons(const QString&, int) override { return {}; }

private:
    FVAbstractPlugin* m_p;
};

} // namespace

class TestFVDocRoad : public QObject
{
    Q_OBJECT
private slots:
    void ofdGoesThroughTheDocumentModel();
    void refusedDocumentIsClosed();
    void otherSuffixGoesByPath();
    void malformedFilesSayWhy_data();
    void malformedFilesSayWhy();
    void cutFilesSayIncomplete_data();
    void cutFilesSayIncomplete();
};

void TestFVDocRoad::ofdGoesThroughTheDocumentModel()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("五页.ofd");
    FV_REQUIRE_SAMPLES();
    QVERIFY(QFile::copy(fvSample(QStringLiteral("ofd/layout__Page5.ofd")), path));

    FVMainWindow mw;
    DocPlugin plugin(&mw);
    Host host(&plugin);
    mw.setPluginHost(&host);

    QVERIFY2(mw.openFileByPath(path), qPrintable(mw.lastOpenError()));
    // One offer by document and none by path: the frame built the document itself before it asked
    // the plug-in.
    QCOMPARE(plugin.documentsOffered, 1);
    QCOMPARE(plugin.pathsOffered, 0);
    auto* w = qobject_cast<FVFixedChildFrame*>(mw.activeMdiChild());
    QVERIFY(w);
    QVERIFY(w->getDoc());
    QCOMPARE(w->getPageCount(), 5);
    QCOMPARE(w->getTitle(0), QString("五页.ofd"));
    // The same count again through the call by name, which wraps it in a QVariant.
    QCOMPARE(w->dynamicCall("getPageCount", {}).toInt(), 5);
    // The manager finds the document by its path while the window is open; the same lookup must be
    // empty after closeFile().
    QVERIFY(FVDocManager::instance()->getDoc(path));

    // Closing the window closes its document.
    w->closeFile();
    QVERIFY(!FVDocManager::instance()->getDoc(path));
}

void TestFVDocRoad::refusedDocumentIsClosed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ofd");
    FV_REQUIRE_SAMPLES();
    QVERIFY(QFile::copy(fvSample(QStringLiteral("ofd/archive__test-ofda.ofd")), path));
    FVMainWindow mw;
    DocPlugin plugin(&mw);
    // The document opens well and only then is refused, so no window takes it over and it must not
    // stay registered under its path.
    plugin.refuse = true;
    Host host(&plugin);
    mw.setPluginHost(&host);
    QVERIFY(!mw.openFileByPath(path));
    QCOMPARE(plugin.documentsOffered, 1);
    QVERIFY(!FVDocManager::instance()->getDoc(path));

    // A file the model cannot read never reaches the plug-in.
    const QString broken = dir.filePath("broken.ofd");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    QVERIFY(!mw.openFileByPath(broken));
    // Still the 1 left by a.ofd.
    QCOMPARE(plugin.documentsOffered, 1);
}

// The plug-in lists "fvt" like "ofd", yet gets only the path. The content need not be a real
// document, since the path overload does not read it.
void TestFVDocRoad::otherSuffixGoesByPath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.fvt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("FVTEST");
    f.close();
    FVMainWindow mw;
    DocPlugin plugin(&mw);
    Host host(&plugin);
    mw.setPluginHost(&host);
    QVERIFY(!mw.openFileByPath(path));
    QCOMPARE(plugin.pathsOffered, 1);
    QCOMPARE(plugin.documentsOffered, 0);
}

// The main() made here needs just the class declaration, so the remaining test functions can be
// defined after it.
QTEST_MAIN(TestFVDocRoad)
// Zip bytes with every entry's compression method replaced by one no reader knows.
static QByteArray withUnknownCompression(QByteArray zip)
{
    // Local headers start with PK 03 04 and directory headers with PK 01 02. Both are changed, so
    // a reader meets the same method whichever it trusts.
    for (const QByteArray sig : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
        // The third signature byte tells the headers apart. The method is at offset 8 in a local
        // header and at 10 in a directory one, which has two more bytes of version before it.
        const int methodAt = sig.at(2) == 3 ? 8 : 10;
        for (int at = zip.indexOf(sig); at >= 0; at = zip.indexOf(sig, at + 4)) {
            // Two bytes, low one first, so 99 is written as 99, 0. The expected message quotes
            // this number.
            zip[at + methodAt] = char(99);
            zip[at + methodAt + 1] = 0;
        }
    }
    return zip;
}

// Zip bytes whose directory claims `size` bytes for the entry `name` (a bomb's promise).
static QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    const QByteArray sig("PK\x01\x02", 4);
    for (int at = zip.indexOf(sig); at >= 0; at = zip.indexOf(sig, at + 4)) {
        // The name length is two bytes at offset 28, low one first: 7, 0 gives 7 for "OFD.xml".
        // quint8 keeps bytes above 127 from becoming negative where char is signed.
        const int nameLen = quint8(zip[at + 28]) | quint8(zip[at + 29]) << 8;
        // The name follows the 46 fixed bytes of a directory header. Other entries keep their true
        // size.
        if (zip.mid(at + 46, nameLen) != name)
            continue;
        // The unpacked size is at offset 24, low byte first: 0xF0000000 is written as 00 00 00 F0.
        // The local header is left alone.
        for (int i = 0; i < 4; ++i)
            zip[at + 24 + i] = char(size >> (8 * i));
    }
    return zip;
}

void TestFVDocRoad::malformedFilesSayWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    OfdBuilder b;
    b.addPage(QString());
    // Base of the three rows that damage a package; the helpers take it by value, so each starts
    // from the whole one.
    const QByteArray good = b.build();
    QTest::newRow("empty") << QByteArray() << QStringLiteral("文件为空");
    QTest::newRow("random bytes") << QByteArray("\x13\x7f random bytes that are no document \x01\x02").repeated(20) << QStringLiteral("不是 zip");
    QTest::newRow("truncated zip") << good.left(good.size() / 2) << QStringLiteral("文件不完整或已损坏");
    QTest::newRow("unknown compression") << withUnknownCompression(good) << QStringLiteral("不支持的压缩方式（99）：OFD.xml");
    QTest::newRow("oversize entry") << withDeclaredSize(good, "OFD.xml", 0xF0000000u) << QStringLiteral("包内文件过大：OFD.xml");
    QString deep = QStringLiteral("<?xml version=\"1.0\"?>");
    // The tags are never closed, so the depth has to be noticed before the missing ends for the
    // expected reason to appear.
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("<a>");
    OfdBuilder d;
    d.addPage(QString());
    d.setEntry(QStringLiteral("OFD.xml"), deep.toUtf8());
    QTest::newRow("deep XML") << d.build() << QStringLiteral("嵌套过深");
}

// The message keeps its text and adds the engine's reason; the log has it too.
void TestFVDocRoad::malformedFilesSayWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.ofd");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    FVMainWindow mw;
    DocPlugin plugin(&mw);
    Host host(&plugin);
    mw.setPluginHost(&host);
    QStringList logged;
    Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& t) { logged << t; });
    QVERIFY(!mw.openFileByPath(path));
    Log::instance()->setCaptureHook(nullptr);
    const QStringList lines = mw.lastOpenError().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("文档打开失败!"));
    QCOMPARE(lines.size(), 2);
    // The prefix is cut by length here and checked just below, so the reason means something only
    // once that check passes.
    const QString reason = lines.last().mid(QStringLiteral("原因：").size());
    QVERIFY2(lines.last().startsWith(QStringLiteral("原因：")) && !reason.isEmpty(), qPrintable(lines.last()));
    QVERIFY2(logged.join(QLatin1Char('\n')).contains(reason), qPrintable(logged.join(QLatin1Char('\n'))));
    QVERIFY2(reason.contains(says), qPrintable(reason));
}

void TestFVDocRoad::cutFilesSayIncomplete_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    OfdBuilder b;
    b.addPage(QString());
    const QByteArray good = b.build();
    // The first directory header and the last end record split the package into data, directory
    // and end record; the cuts below are worked out from these two offsets.
    const int directory = good.indexOf(QByteArray("PK\x01\x02", 4));
    const int end = good.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // A marker not found gives -1 and would make the cuts meaningless, so no row is added then.
    QVERIFY(directory > 0 && end > directory);
    const QString incomplete = QStringLiteral("文件不完整或已损坏，无法打开");
    QTest::newRow("cut in the middle of the data") << good.left(directory / 2) << incomplete;
    QTest::newRow("cut inside the directory") << good.left((directory + end) / 2) << incomplete;
    // The end record has at least 22 bytes; this keeps its signature and six bytes more.
    QTest::newRow("cut inside the end record") << good.left(end + 10) << incomplete;
    // Keeps the signature but not all 30 fixed bytes of a local header.
    QTest::newRow("cut after the first header") << good.left(20) << incomplete;
    QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("文件为空");
}

// A package cut short (a half-downloaded file) opened from the ribbon is told as incomplete in
// the box the user answers; no window opens and the file stays as it was.
void TestFVDocRoad::cutFilesSayIncomplete()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("下载中.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    FVMainWindow mw;
    DocPlugin plugin(&mw);
    Host host(&plugin);
    mw.setPluginHost(&host);
    // Boxes recorded by earlier rows may still be listed, so the test checks the growth by one and
    // not the total.
    const int shownBefore = FVTestSeams::messageBoxes().size();
    // Both answers are queued before the command, which takes them while it runs; the counts of
    // zero below show that it used them.
    FVTestSeams::queueFileAnswer(path);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(!mw.openFileCommand());
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QVERIFY2(FVTestSeams::pendingMessageBoxAnswers() == 0, "no message box was shown");
    QCOMPARE(FVTestSeams::messageBoxes().size(), shownBefore + 1);
    const FVTestSeams::MessageBoxRecord box = FVTestSeams::lastMessageBox();
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.text, QStringLiteral("文档打开失败!\n原因：") + reason);
    QCOMPARE(plugin.documentsOffered, 0);
    QVERIFY(!FVDocManager::instance()->getDoc(path));
    // Reopens the closed QFile to compare the bytes on disk with those written.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

#include "tst_fvdocroad.moc"
