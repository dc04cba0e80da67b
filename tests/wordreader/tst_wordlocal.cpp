// The office window's local road (switched off in the program): a converter library makes the
// PDF on a pool thread, the document model the OFD. Driven here through a library the test builds.
#include "FVBusyMark.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "WordChildFrame.h"
#include "WordTestSupport.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {
// A window that takes the local road with the test's library.
class LocalWordFrame : public WordChildFrame
{
public:
    // convertLib belongs to the base class, so it is assigned in the body once that base exists.
    // The window only borrows the pointer: several windows share the one library here, and null is
    // a case with its own test.
    LocalWordFrame(FVMainWindow* main, QLibrary* lib) : WordChildFrame(main, false) { convertLib = lib; }

protected:
    int supportLocalConvert(const QString&, QString& info) override
    {
        info = QStringLiteral("选项");
        return 5;
    }
};
}

class TestWordLocal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void convertsIntoAFolderOfItsOwn();
    void converterErrorsAreShown_data();
    void converterErrorsAreShown();
    void nullLibraryIsAFailure();
    void onlyTheLastWindowReleasesTheLibrary();
    void cancelStopsTheOfdStep();

private:
    void setup(int rc, const QByteArray& message);
    QString lastSrc() { return QString::fromLocal8Bit(m_lastSrc()); }
    QByteArray lastSrcBytes() { return QByteArray(m_lastSrc()); }
    QString lastDst() { return QFile::decodeName(QByteArray(m_lastDst())); }

    // Members are destroyed in reverse order, so the main window goes before the library object,
    // and the temporary folder with its PDFs goes last.
    QTemporaryDir m_tmp;
    QString m_pdf;
    QLibrary m_lib{QStringLiteral(FV_FAKE_OFFICE_LIB)};
    FVMainWindow m_main;
    // These four stay null until initTestCase resolves them, so setup() and the last...() helpers
    // can be called only after that.
    void (*m_setup)(const char*, int, const char*, int) = nullptr;
    const char* (*m_lastSrc)() = nullptr;
    const char* (*m_lastDst)() = nullptr;
    int (*m_releases)() = nullptr;
};

void TestWordLocal::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    m_setup = reinterpret_cast<decltype(m_setup)>(m_lib.resolve("fake_setup"));
    m_lastSrc = reinterpret_cast<decltype(m_lastSrc)>(m_lib.resolve("fake_last_src"));
    m_lastDst = reinterpret_cast<decltype(m_lastDst)>(m_lib.resolve("fake_last_dst"));
    m_releases = reinterpret_cast<decltype(m_releases)>(m_lib.resolve("fake_releases"));
    // resolve() gives null for a missing symbol; checking here stops the run before a test calls
    // through a null pointer.
    QVERIFY(m_setup && m_lastSrc && m_lastDst && m_releases);

    // The PDF that the library hands back: two pages.
    m_pdf = m_tmp.filePath(QStringLiteral("made.pdf"));
    QPdfWriter pdf(m_pdf);
    QPainter p(&pdf);
    p.drawText(QPointF(200, 200), QStringLiteral("first"));
    pdf.newPage();
    p.drawText(QPointF(200, 200), QStringLiteral("second"));
    // Ending the painter finishes the PDF on disk, and it must happen while the writer still
    // exists.
    p.end();
}

void TestWordLocal::init()
{
    // Runs before each data row as well as each test, so message boxes recorded by one row don't
    // count towards the next row's expected single box.
    FVTestSeams::reset();
}

void TestWordLocal::setup(int rc, const QByteArray& message)
{
    // encodeName gives the path in the file system's encoding, the counterpart of decodeName in
    // lastDst(). The message's length travels separately from its bytes.
    const QByteArray pdf = QFile::encodeName(m_pdf);
    m_setup(pdf.constData(), rc, message.constData(), message.size());
}

void TestWordLocal::convertsIntoAFolderOfItsOwn()
{
    setup(0, QByteArray());
    // The folder has Chinese characters and a space, and the name has two dots: only the last
    // suffix may be replaced, so report.final.docx must give report.final.pdf, not report.pdf.
    const QString src = m_tmp.filePath(QStringLiteral("报告 目录/report.final.docx"));
    QDir().mkpath(QFileInfo(src).absolutePath());
    QFile(src).open(QIODevice::WriteOnly);

    // Not in the main window yet, as when the plug-in has not added it: no tab, the OFD loads.
    QPointer<LocalWordFrame> w = new LocalWordFrame(&m_main, &m_lib);
    QVERIFY(w->loadFile(src));
    // The conversion ends after loadFile returns; this wait keeps the event loop running so that
    // its result can reach the window.
    QTRY_VERIFY(!w->isInConvert());
    QVERIFY(w->getDoc());
    QCOMPARE(w->getDoc()->getPageCount(), 2);
    QVERIFY(m_main.childFrames().isEmpty());

    QCOMPARE(lastSrcBytes(), QFile::encodeName(src));
    // A braced UUID of 36 characters, 32 hex digits and 4 hyphens, names the folder directly under
    // the temporary path. That path is escaped because it may hold regex characters.
    const QRegularExpression target(QStringLiteral("^%1/\\{[0-9a-f-]{36}\\}/report\\.final\\.pdf$")
                                        .arg(QRegularExpression::escape(QDir::tempPath())));
    QVERIFY2(target.match(lastDst()).hasMatch(), qPrintable(lastDst()));
    const QString folder = QFileInfo(lastDst()).absolutePath();
    // By now the intermediate PDF is gone and the OFD is the folder's only file.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("report.final.ofd")});
    QCOMPARE(w->getTitle(0), QStringLiteral("report.final.ofd"));

    delete w;
    QVERIFY(!QFileInfo::exists(folder));
}

void TestWordLocal::converterErrorsAreShown_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty message") << QByteArray() << QStringLiteral("转换失败!");
    // The GBK bytes start with CE C4, which is not valid UTF-8, so the text can appear correctly
    // only if it is decoded as GBK.
    QTest::newRow("GBK message") << QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("文档已损坏"))
                                 << QStringLiteral("文档已损坏");
    // These 12 bytes also pair up as six valid GBK characters, so trying GBK first would show
    // wrong text without any decoding error.
    QTest::newRow("UTF-8 message") << QStringLiteral("密码保护").toUtf8() << QStringLiteral("密码保护");
}

void TestWordLocal::converterErrorsAreShown()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    QVERIFY(QTextCodec::codecForName("GBK"));
    setup(7, message);
    const QString src = m_tmp.filePath(QStringLiteral("bad.docx"));
    QFile(src).open(QIODevice::WriteOnly);
    QPointer<LocalWordFrame> w = new LocalWordFrame(&m_main, &m_lib);
    m_main.addChildFrame(w, true);
    // The answer is queued before loading because the box opens while the test is waiting in the
    // event loop.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // loadFile succeeds even in this case: the failure comes later, through the message box, and
    // the window then deletes itself, which clears the QPointer.
    QVERIFY(w->loadFile(src));
    QTRY_VERIFY(w.isNull());
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, shown);
}

void TestWordLocal::nullLibraryIsAFailure()
{
    const QString src = m_tmp.filePath(QStringLiteral("any.docx"));
    QFile(src).open(QIODevice::WriteOnly);
    QPointer<LocalWordFrame> w = new LocalWordFrame(&m_main, nullptr);
    m_main.addChildFrame(w, true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QVERIFY(w->loadFile(src));
    QTRY_VERIFY(w.isNull());
    // The same text as for a converter that fails with an empty message.
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("转换失败!"));
}

void TestWordLocal::onlyTheLastWindowReleasesTheLibrary()
{
    setup(0, QByteArray());
    const QString src = m_tmp.filePath(QStringLiteral("two.docx"));
    QFile(src).open(QIODevice::WriteOnly);
    QScopedPointer<LocalWordFrame> first(new LocalWordFrame(&m_main, &m_lib));
    QScopedPointer<LocalWordFrame> second(new LocalWordFrame(&m_main, &m_lib));
    QVERIFY(first->loadFile(src));
    QTRY_VERIFY(!first->isInConvert());
    QVERIFY(first->getDoc());
    QCOMPARE(m_releases(), 0);
    first.reset();
    // The second window is still alive, so destroying the first must not release the library.
    QCOMPARE(m_releases(), 0);
    QVERIFY(second->loadFile(src));
    QTRY_VERIFY(!second->isInConvert());
    // The release has happened by the end of the last window's conversion, while that window still
    // exists.
    QCOMPARE(m_releases(), 1);
}

// A long PDF from the library: the overlay counts its pages, and 取消 returns at once, the OFD
// step stopped at its next page and its folder gone.
void TestWordLocal::cancelStopsTheOfdStep()
{
    const QString pdf = m_tmp.filePath(QStringLiteral("long.pdf"));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(fvLongPdf(3000));
    f.close();
    const QByteArray name = QFile::encodeName(pdf);
    // Called directly because setup() always hands over the two-page PDF.
    m_setup(name.constData(), 0, "", 0);
    const QString src = m_tmp.filePath(QStringLiteral("long.docx"));
    QFile(src).open(QIODevice::WriteOnly);

    QPointer<LocalWordFrame> w = new LocalWordFrame(&m_main, &m_lib);
    w->resize(800, 600);
    w->show();
    QVERIFY(w->loadFile(src));
    auto* mark = w->findChild<FVBusyMark*>();
    QVERIFY(mark);
    // The page count in the text shows that the OFD step is under way, so the click below
    // interrupts real work. The 3000 pages keep it running long enough to be caught.
    QTRY_VERIFY_WITH_TIMEOUT(mark->text().contains(QStringLiteral("页，共 3000 页")), 20000);
    const QString folder = QFileInfo(lastDst()).absolutePath();
    QVERIFY(QFileInfo::exists(folder));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(mark->cancelButton(), Qt::LeftButton);
    // mouseClick returns after the click has been handled, so the time measured is how long
    // cancelling blocks the interface.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // Outside the main window the closed window stays until deleted; its folder goes with it.
    delete w.data();
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_MAIN(TestWordLocal)
#include "tst_wordlocal.moc"
