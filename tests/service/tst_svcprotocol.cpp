// The print service end to end: the real FVComponentClient, requests in shared memory, the notices on
// 127.0.0.1:7090, printing to the test queue, result notifications over HTTP.
#include "FVDocument.h"
#include "PrintTestSupport.h"
#include "ServiceHarness.h"
#include "WordTestSupport.h"
#include "ofdbuilder.h"
#include "OpgDocTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include "peakmemory.h"
#include "samples.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <poppler-qt5.h>
#include <sys/shm.h>

using namespace svctest;

namespace {
// Spells out the answer byte for byte, tabs and line breaks included, so a QCOMPARE also catches a
// change of layout that a JSON parser would overlook. The msg goes in as it is, without JSON
// escaping, so pass text that needs none. expectedAnswer(0, "") gives ret_code 0 and an empty msg.
QByteArray expectedAnswer(int code, const QByteArray& msg)
{
    return "{\n\t\"ret_code\":\t" + QByteArray::number(code) + ",\n\t\"msg\":\t\"" + msg + "\"\n}";
}

// Doubles as the sign of life: it needs no document and starts no print, so several tests send it
// after a bad request to see that the service still answers.
QByteArray printersRequest() { return R"({"interface":"getPrinterNameList","params":{}})"; }

// Whether a response carries retCode and a msg that begins with msgStart.
bool answers(const QByteArray& got, int retCode, const QString& msgStart)
{
    // Text that is no JSON yields an empty object here, and toInt(-1) then gives -1, so a missing
    // ret_code can't pass for 0. The startsWith check is separate because parsing accepts other
    // spacing than the service's own layout.
    const QJsonObject o = QJsonDocument::fromJson(got).object();
    return got.startsWith("{\n\t\"ret_code\":\t") && o.value("ret_code").toInt(-1) == retCode
           && o.value("msg").toString().startsWith(msgStart);
}

// A 240 x 160 JPEG: red left half, blue right half.
bool writeTwoColourJpeg(const QString& path)
{
    // The painter is a temporary that is gone at the end of its statement, so painting has ended
    // before the image is saved. JPEG blurs the border between the halves a little, which is why
    // printsEveryKind measures at a distance from it.
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter(&img).fillRect(0, 0, 120, 160, Qt::red);
    return img.save(path, "JPG", 95);
}

// The mean colour of a part of an image.
QColor meanColour(const QImage& img, const QRect& r)
{
    // QRect's right() and bottom() are the last column and row inside it, hence the <= in both
    // loops. The rectangle has to lie within the image. An empty one leaves n at 0 and gives an
    // invalid colour, which reads as 0 in red and blue and so passes neither colour test of
    // printsEveryKind.
    qint64 red = 0, green = 0, blue = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            red += qRed(c);
            green += qGreen(c);
            blue += qBlue(c);
            ++n;
        }
    return n ? QColor(int(red / n), int(green / n), int(blue / n)) : QColor();
}

} // namespace

// The tests share one running service, its log, the HTTP listener and the temporary folder, and Qt
// Test runs the slots in the order declared here. What a test changes in the service therefore
// lasts into the next ones: notifiesOverHttp clears its address again, and downloadThatNeverEnds
// removes its settings file. Counts of log lines, notices and posts are compared with an earlier
// count or built up within one test.
class TestSvcProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void printsThroughTheRealProgram_data();
    void printsThroughTheRealProgram();
    void printsEveryKind_data();
    void printsEveryKind();
    void results_data();
    void results();
    void notifiesOverHttp();
    void remoteFileWhileAnotherWaits();
    void downloadThatNeverEnds();
    void downloadGoesToDisk();
    void requestsPrintWhatTheyAsk_data();
    void requestsPrintWhatTheyAsk();
    void badInput_data();
    void badInput();
    void messagesWithoutRequest_data();
    void messagesWithoutRequest();
    // Declared last because it ends the shared service. It starts a new one as its final step,
    // since cleanupTestCase expects a running service to terminate.
    void longJobHoldsNoOtherRequest();

private:
    // Sends one request through the instance socket; the response text, or "<no answer>".
    QByteArray ask(const QByteArray& request, size_t responseSize = 65536, bool noNul = false);
    // Copies the sample `sample` (relative to the samples folder) into the run's folder as `name`.
    QString copySample(const QString& name, const QString& sample = QStringLiteral("ofd/converter__h.ofd"));
    // Empty when the variable is not set; the check for visible windows is then left out.
    QString display() const { return qEnvironmentVariable("FV_TEST_DISPLAY"); }

    // Members are constructed in this order and destroyed in reverse, so the lock is taken before
    // the folder, the service and the listeners exist and is released after they are gone.
    MachineLock m_lock;
    QTemporaryDir m_tmp;
    ServiceCopy m_service;
    NoticeListener m_notices;
    HttpServer m_http;
    // Raised by ask for each request, so request names differ. Tests also build file names from
    // it; where they don't raise it themselves, the name stays unique because the ask that follows
    // moves the number on.
    int m_seq = 0;
};

// Both listeners are up before the service starts, so nothing it sends early is lost. A failure
// here makes Qt Test leave out the test functions.
void TestSvcProtocol::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(m_service.make());
    QVERIFY2(m_notices.listen(), qPrintable(m_notices.portTakenText()));
    QVERIFY(m_http.listen());
    QVERIFY(m_service.start({}, display()));
}

// An exit status other than 0 fails the run, so trouble while shutting down shows up even if each
// request was answered.
void TestSvcProtocol::cleanupTestCase() { QCOMPARE(m_service.terminate(), 0); }

// Makes the segments, hands their path to the running service, waits until the answer is there and
// copies it out before the local segments go. The two error texts begin with "<" and so can't be
// mistaken for an answer, which begins with "{"; they appear as the actual value when a comparison
// fails. One call handles one request, so tests with overlapping requests use Segments directly.
QByteArray TestSvcProtocol::ask(const QByteArray& request, size_t responseSize, bool noNul)
{
    Segments seg(m_tmp.path(), QStringLiteral("req%1").arg(++m_seq));
    if (!seg.create(request, responseSize, 0, noNul))
        return "<no segments>";
    if (!m_service.send(seg.path()) || !seg.waitAnswered())
        return "<no answer>";
    return seg.response();
}

// QFile::copy refuses to overwrite, so an old file of that name is removed first. An empty string
// means the copy failed. The name matters beyond the folder: tests find the queue's PDF by the
// token they put in it.
QString TestSvcProtocol::copySample(const QString& name, const QString& sample)
{
    const QString target = m_tmp.filePath(name);
    QFile::remove(target);
    return QFile::copy(fvSample(sample), target) ? target : QString();
}

void TestSvcProtocol::printsThroughTheRealProgram_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("OFD") << QStringLiteral("ofd/converter__h.ofd");
    // A PDF request goes to the PDF window, which the service loads on its first PDF.
    QTest::newRow("PDF") << QStringLiteral("pdf/outline__Page6.pdf");
}

// Hands the request over by a second start of the program (forward), where most other tests write
// to the instance socket through ask. It then follows the request through: answer, notice, removal
// of the segments, printed pages, and no window on the screen.
void TestSvcProtocol::printsThroughTheRealProgram()
{
    QFETCH(QString, sample);
    FV_REQUIRE_SAMPLES();
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    const QString suffix = QFileInfo(sample).suffix();
    // Kind and process id together keep the two rows, and runs with different process ids, from
    // finding each other's PDF: process 4711 prints the PDF sample as svce2epdf4711.
    const QString token = QStringLiteral("svce2e%1%2").arg(suffix).arg(QCoreApplication::applicationPid());
    const QString file = copySample(token + "." + suffix, sample);
    QVERIFY(!file.isEmpty());
    // Earlier tests may have left notices in the list, so this request's notice is the one that
    // brings the count to before + 1.
    const int before = m_notices.received().size();

    Segments seg(m_tmp.path(), token + ".req");
    QVERIFY(seg.create(printRequest(file, printtest::printer(), QStringLiteral("2-4"))));
    QCOMPARE(m_service.forward({seg.path()}), 0);
    QVERIFY(seg.waitAnswered());
    // Read raw to see the end of the text: one byte more than the expected answer is compared, and
    // that byte must be the terminating NUL.
    const QByteArray raw = seg.responseRaw();
    const QByteArray ok = expectedAnswer(0, "打印成功");
    QCOMPARE(raw.left(ok.size() + 1), ok + '\0');
    QVERIFY(m_notices.waitFor(before + 1, QStringLiteral("connectedresponse")));
    // A System V segment marked for removal lives on until its last user detaches. The test lets
    // go first, or its own attachment could keep the segments in being and spoil the two checks.
    seg.detach();
    QVERIFY(!seg.requestExists());
    QVERIFY(!seg.responseExists());

    const QString pdf = printtest::waitForPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<printtest::PdfPage> pages = printtest::readPdf(pdf);
    // The page count is compared before the loop because a failed QCOMPARE returns from the test,
    // which keeps pages[i] within the list. Range 2-4 makes three sheets, so sheet i belongs to
    // document page i + 2: sheet 0 is page 2, sheet 2 is page 4.
    QCOMPARE(pages.size(), 3);
    FVDocument doc;
    QVERIFY(doc.loadFile(file));
    for (int i = 0; i < 3; ++i) {
        // Compares the printed sheet with the engine's own drawing of the same page. The two come
        // from different renderers, so a small mean difference is allowed instead of asking for
        // equal pixels.
        const double d = printtest::meanDiff(pages[i].image, printtest::engineSheet(&doc, i + 2, false, 0x307));
        QVERIFY2(d < 8, qPrintable(QStringLiteral("page %1 differs by %2").arg(i + 2).arg(d)));
    }
    // With FV_SCREENSHOT_DIR set, the picture of the first sheet outlives the run; otherwise it
    // goes into the temporary folder and disappears with it.
    const QString shot = qEnvironmentVariableIsEmpty("FV_SCREENSHOT_DIR")
                             ? m_tmp.filePath("service-print-" + suffix + ".png")
                             : qEnvironmentVariable("FV_SCREENSHOT_DIR") + "/service-print-" + suffix + ".png";
    QVERIFY(pages[0].image.save(shot));

    // The service never puts a window on the screen.
    if (!display().isEmpty() && !QStandardPaths::findExecutable("xdotool").isEmpty()) {
        QString windows;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The service was started on this display, which need not be the one the test itself runs
        // on, so xdotool has to be pointed at it.
        env.insert("DISPLAY", display());
        p.setProcessEnvironment(env);
        p.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(m_service.pid())});
        QVERIFY(p.waitForFinished(20000));
        // xdotool prints one window id per match, so empty output means no visible window belongs
        // to the service's process. Its exit status is not looked at, because finding nothing is
        // the result wanted here.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString());
    }
}

void TestSvcProtocol::printsEveryKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pages"); // in the queue's PDF
    // Converted first: the answer waits for the conversion and tells the print's outcome.
    QTest::newRow("Word file") << "docx" << 2;
    QTest::newRow("JPEG image") << "jpg" << 1;
    // Pages 10 and 11, the blank page before a component that starts on an odd page, its page XIII.
    QTest::newRow("package") << "opg" << 4;
}

// Makes a file of the wanted kind, prints it through one request and checks the sheets that come
// out of the queue. The number of sheets and the ink on them are checked for each kind, the
// colours for the image alone.
void TestSvcProtocol::printsEveryKind()
{
    QFETCH(QString, kind);
    QFETCH(int, pages);
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    const QString token = QStringLiteral("svckind%1%2").arg(kind).arg(QCoreApplication::applicationPid());
    const QString file = m_tmp.filePath(token + "." + kind);
    QString range = QStringLiteral("1");
    if (kind == "docx") {
        // This folder is deleted at the end of the block, so the Word file is copied to the run's
        // folder, where it is still there when the service opens it.
        QTemporaryDir made;
        if (!fvMakeOfficeFiles(made.path()))
            QSKIP("python3-docx is missing: no Word file to print");
        QVERIFY(QFile::copy(made.filePath("three.docx"), file));
        range = QStringLiteral("2-3");
    } else if (kind == "opg") {
        using namespace OpgDocTest;
        // Two pages numbered from 10 take 10 and 11. The next odd number is 13, so a blank sheet
        // stands in for 12 and the second component becomes XIII. In the loop below that is sheets
        // 0 and 1 with ink, 2 blank and 3 with ink.
        const QByteArray package = makePackage(
            section("Next", 10, "decimal") + ofdComponent("a") + section("Odd", -1, "upper-roman") + ofdComponent("b"),
            {{"Component/a.ofd", makeOfd(2)}, {"Component/b.ofd", makeOfd(1)}});
        QVERIFY(OpgTest::writeFile(file, package));
        range = QStringLiteral("*");
    } else {
        QVERIFY(writeTwoColourJpeg(file));
    }
    const QByteArray got = ask(printRequest(file, printtest::printer(), range));
    QCOMPARE(got, expectedAnswer(0, "打印成功"));
    const QString pdf = printtest::waitForPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<printtest::PdfPage> sheets = printtest::readPdf(pdf);
    QCOMPARE(sheets.size(), pages);
    for (int i = 0; i < sheets.size(); ++i) {
        const printtest::PdfPage& sheet = sheets.at(i);
        const QRect ink = printtest::inkBox(sheet.image);
        // The package's third page is the blank one; the others carry their page numbers.
        if (kind == "opg" && i == 2) {
            QVERIFY2(ink.isEmpty(), "the blank page is printed blank");
            continue;
        }
        QVERIFY2(ink.width() > 20 && ink.height() > 20, "a blank sheet");
        if (kind != "jpg")
            continue;
        // The picture's two halves across its longer side (a landscape picture may be turned).
        const bool wide = ink.width() >= ink.height();
        // Cuts 4 pixels off the outer edges and 4 on either side of the middle, where colours mix.
        // With ink 240 x 160 at the origin, the first part covers columns 4 to 115 and the second
        // 124 to 235, both in rows 4 to 155.
        const QRect first =
            wide ? ink.adjusted(4, 4, -ink.width() / 2 - 4, -4) : ink.adjusted(4, 4, -4, -ink.height() / 2 - 4);
        const QRect second =
            wide ? ink.adjusted(ink.width() / 2 + 4, 4, -4, -4) : ink.adjusted(4, ink.height() / 2 + 4, -4, -4);
        const QColor a = meanColour(sheet.image, first);
        const QColor b = meanColour(sheet.image, second);
        // The limits are wide enough for colours shifted by JPEG and by the print path, yet no
        // colour can satisfy both tests, since one wants blue below 90 and the other above 180.
        const auto red = [](const QColor& c) { return c.red() > 180 && c.blue() < 90; };
        const auto blue = [](const QColor& c) { return c.blue() > 180 && c.red() < 90; };
        // Either order is right: a picture turned by a quarter may have its red half at the top or
        // at the bottom.
        QVERIFY2((red(a) && blue(b)) || (blue(a) && red(b)), qPrintable(a.name() + " " + b.name()));
    }
}

// Each row is a print that must fail with ret_code 1, and the msg has to name the reason. Where a
// row gives just the common beginning, the rest of the text is left open.
void TestSvcProtocol::results_data()
{
    QTest::addColumn<QString>("file");    // "sample", "missing", "refused", "refusedpackage", "badoffice"
    QTest::addColumn<QString>("printer"); // "$queue" for the test queue
    QTest::addColumn<int>("retCode");
    QTest::addColumn<QString>("msg"); // how the msg begins; "$path" stands for the file
    QTest::newRow("missing file") << "missing"
                                  << "$queue" << 1 << QStringLiteral("文档打开失败：文件不存在 $path");
    QTest::newRow("empty printer name") << "sample"
                                        << "" << 1 << QStringLiteral("打印失败：未指定打印机");
    QTest::newRow("printing forbidden") << "refused"
                                        << "$queue" << 1 << QStringLiteral("打印失败：");
    QTest::newRow("package holding such a document") << "refusedpackage"
                                                     << "$queue" << 1 << QStringLiteral("打印失败：");
    QTest::newRow("unknown printer") << "sample"
                                     << "no-such-printer-42" << 1
                                     << QStringLiteral("打印失败：打印机不存在 no-such-printer-42");
    // Waited for, not answered before the conversion has ended.
    QTest::newRow("office file that cannot be converted")
        << "badoffice"
        << "$queue" << 1 << QStringLiteral("文档打开失败：文档转换失败");
}

void TestSvcProtocol::results()
{
    QFETCH(QString, file);
    QFETCH(QString, printer);
    QFETCH(int, retCode);
    QFETCH(QString, msg);
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    // Starts as the path of a file that nobody creates, which is what the "missing" row needs; the
    // other kinds replace it below.
    QString path = m_tmp.filePath(QStringLiteral("missing-%1.ofd").arg(m_seq));
    if (file == "sample") {
        FV_REQUIRE_SAMPLES();
        path = copySample(QStringLiteral("svcres%1.ofd").arg(m_seq));
    } else if (file == "refused" || file == "refusedpackage") {
        // The document itself forbids printing. The second kind wraps the same bytes in a package,
        // so the ban has to be noticed in a component and not just in a file opened directly.
        OfdBuilder b;
        b.addPage(QString());
        b.addDocumentXml(QStringLiteral("<ofd:Permissions><ofd:Print Printable=\"false\" Copies=\"-1\"/>"
                                        "</ofd:Permissions>"));
        const bool packed = file == "refusedpackage";
        path = m_tmp.filePath(QStringLiteral("svcrefused%1.%2").arg(m_seq).arg(packed ? "opg" : "ofd"));
        // The file object ends with its block, which flushes and closes it before the request is
        // sent. Kept open in a wider scope, it could leave the service reading a file that is not
        // fully written.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(packed ? OpgDocTest::makePackage(OpgDocTest::ofdComponent("a"), {{"Component/a.ofd", b.build()}})
                       : b.build());
    } else if (file == "badoffice") {
        path = m_tmp.filePath(QStringLiteral("svcbad%1.docx").arg(m_seq));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A .docx is a ZIP archive, and these four bytes are how a ZIP entry begins, so the file
        // looks right at its start but has no content that could be converted.
        f.write("PK\x03\x04 this is no office document");
    }
    const QString name = printer == "$queue" ? printtest::printer() : printer;
    const QByteArray got = ask(printRequest(path, name, QStringLiteral("1")));
    msg.replace(QStringLiteral("$path"), path);
    QVERIFY2(answers(got, retCode, msg), got.constData());
    // An error answer alone would not show that the queue stayed empty, so the test also waits a
    // second for a PDF that must not come.
    QVERIFY(printtest::noPdf(printtest::jobToken(path), 1000));
}

// Goes through the life of a notify address in order: set it, a failed print brings post 1, a
// successful one brings post 2, and after clearing it a further print brings none. The post counts
// build on one another, so the steps can't be reordered on their own.
void TestSvcProtocol::notifiesOverHttp()
{
    FV_REQUIRE_SAMPLES();
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    const QByteArray list = ask(printersRequest());
    QVERIFY2(list.contains("\"msg\":\t\"") && list.contains(printtest::printer().toUtf8()), list.constData());
    // The first 20 bytes reach up to the quote that opens "msg", so this fixes both the layout and
    // ret_code 0 without saying anything about the list of printers, which depends on the machine.
    QVERIFY(list.startsWith(expectedAnswer(0, "").left(20)));

    const QByteArray set =
        R"({"interface":"setNotifyAddress","params":{"uri":")" + m_http.url("/notify").toUtf8() + "\"}}";
    QCOMPARE(ask(set), expectedAnswer(0, ""));
    const QString missing = m_tmp.filePath("svc-notify-missing.ofd");
    QVERIFY(answers(ask(printRequest(missing, printtest::printer(), "1", {{"customParam", "abc"}, {"copies", 2}})), 1,
                    QStringLiteral("文档打开失败：文件不存在")));
    // The post and the answer travel separately, and the post may arrive after ask has returned,
    // so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(m_http.posts().size(), 1, 20000);
    const QJsonObject note = QJsonDocument::fromJson(m_http.posts().at(0)).object();
    // The notice counts the other way round from the answer: here 0 is failure and 1 success,
    // while ret_code 0 is success and 1 failure. The same outcome is repeated in printRes as the
    // text "0" or "1".
    QCOMPARE(note.value("code").toInt(-1), 0);
    QVERIFY(note.value("message").toString().startsWith(QStringLiteral("文档打开失败：文件不存在")));
    const QJsonObject data = note.value("paramData").toObject();
    QCOMPARE(data.value("customParam").toString(), QStringLiteral("abc"));
    const QJsonObject printParam = data.value("printParam").toObject();
    QCOMPARE(printParam.value("docUrl").toString(), missing);
    QCOMPARE(printParam.value("direction").toString(), QStringLiteral("vertical"));
    // The request's "copies" comes back under the name "number".
    QCOMPARE(printParam.value("number").toInt(), 2);
    QCOMPARE(printParam.value("machine").toObject().value("name").toString(), printtest::printer());
    QCOMPARE(printParam.value("machine").toObject().value("id").toInt(), 1);
    const QJsonObject res = data.value("printRes").toObject();
    QCOMPARE(res.value("Result").toString(), QStringLiteral("0"));
    // Nothing reached the printer.
    QCOMPARE(res.value("successCount").toInt(-1), 0);

    // A successful print; "customParam" that is no text is left out.
    const QString token = QStringLiteral("svcnote%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(ask(printRequest(copySample(token + ".ofd"), printtest::printer(), "1", {{"customParam", 5}})),
             expectedAnswer(0, "打印成功"));
    QTRY_COMPARE_WITH_TIMEOUT(m_http.posts().size(), 2, 20000);
    const QJsonObject ok = QJsonDocument::fromJson(m_http.posts().at(1)).object();
    QCOMPARE(ok.value("code").toInt(-1), 1);
    QVERIFY(!ok.value("paramData").toObject().contains("customParam"));
    QCOMPARE(ok.value("paramData").toObject().value("printRes").toObject().value("Result").toString(),
             QStringLiteral("1"));
    QCOMPARE(ok.value("paramData").toObject().value("printRes").toObject().value("successCount").toInt(-1), 1);
    QVERIFY(!printtest::waitForPdf(token).isEmpty());

    // An empty address stops the posts.
    QCOMPARE(ask(R"({"interface":"setNotifyAddress","params":{"uri":""}})"), expectedAnswer(0, ""));
    QVERIFY(answers(ask(printRequest(missing, printtest::printer())), 1, QStringLiteral("文档打开失败")));
    QTest::qWait(1000); // a post would come meanwhile: the time is what is looked at
    QCOMPARE(m_http.posts().size(), 2);
}

// A request waits for its download; a second one sent meanwhile is answered after it.
void TestSvcProtocol::remoteFileWhileAnotherWaits()
{
    FV_REQUIRE_SAMPLES();
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    QFile sample(fvSample("ofd/converter__h.ofd"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QString token = QStringLiteral("svcremote%1").arg(QCoreApplication::applicationPid());
    const QString download = "/" + token + ".ofd";
    // The server holds this reply back until release, so the test and not the network decides how
    // long the first request waits.
    m_http.hold(download, sample.readAll());

    Segments first(m_tmp.path(), token + ".first");
    QVERIFY(first.create(printRequest(m_http.url(download), printtest::printer(), "1")));
    Segments second(m_tmp.path(), token + ".second");
    QVERIFY(second.create(printersRequest()));
    QVERIFY(m_service.send(first.path()));
    // Once the GET has arrived, the service is known to be at work on the first request. Sending
    // the second earlier would not prove that the two overlap.
    QTRY_VERIFY_WITH_TIMEOUT(m_http.gets(download) > 0, 30000);
    QCOMPARE(m_service.forward({second.path()}), 0);
    // The second is served while the first still waits for its download.
    QVERIFY(second.waitAnswered());
    // Checked after the second answer is in and before the download is released; in another order
    // the test could pass although the requests ran one after the other.
    QVERIFY(!first.waitAnswered(1));
    m_http.release(download);
    QVERIFY(first.waitAnswered());
    QCOMPARE(first.response(), expectedAnswer(0, "打印成功"));
    QVERIFY(second.response().contains(printtest::printer().toUtf8()));
    QVERIFY(m_service.logText().contains(QStringLiteral("handleMessage:") + first.path()));
    QVERIFY(!printtest::waitForPdf(token).isEmpty());
}

void TestSvcProtocol::downloadThatNeverEnds()
{
    // The limit is shortened through the frame's settings of the service's data folder.
    QFile ini(m_service.folder() + "/data/Settings.ini");
    // Written while the service is running, so the test counts on the limit being looked up for
    // the download and not just at start.
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nPrintServiceDownloadTimeout=3\n");
    ini.close();
    m_http.hang("/never.ofd");
    QElapsedTimer t;
    t.start();
    const QString printer = printtest::printer().isEmpty() ? QStringLiteral("PDF") : printtest::printer();
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    QCOMPARE(ask(printRequest(m_http.url("/never.ofd"), printer)), expectedAnswer(1, "下载失败"));
    // The limit is 3 seconds. The half second of slack allows for coarse timers, while a refusal
    // given at once would still be caught.
    QVERIFY(t.elapsed() >= 2500);
    // Without this, later tests that download would run under the 3 second limit too.
    QFile::remove(ini.fileName());
    // The service still answers.
    QVERIFY(ask(printersRequest()).startsWith("{\n\t\"ret_code\":\t0"));
}

// A large remote document is streamed to a file: the service's memory does not grow with it.
void TestSvcProtocol::downloadGoesToDisk()
{
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    const int mb = 160;
    // 160 << 20 is 167,772,160 bytes. The body starts like an archive but holds nothing else, so
    // the request must end in an error after the whole file has been fetched.
    m_http.serve("/large.ofd", "PK" + QByteArray(mb << 20, '\0'));
    const qint64 before = fvPeakResidentKb(m_service.pid());
    QVERIFY(before > 0);
    const QByteArray got = ask(printRequest(m_http.url("/large.ofd"), printtest::printer()));
    QVERIFY2(got.startsWith("{\n\t\"ret_code\":\t1"), got.constData()); // not a document
    const qint64 grown = (fvPeakResidentKb(m_service.pid()) - before) / 1024;
    // Peak memory does not fall again, so the difference shows even a short rise. Holding the
    // download in memory would add about 160 MB; the limit of 100 lies well below that and leaves
    // room for ordinary work.
    QVERIFY2(grown < 100, qPrintable(QStringLiteral("%1 MB more for a %2 MB download").arg(grown).arg(mb)));
    m_http.serve("/large.ofd", QByteArray());
}

void TestSvcProtocol::requestsPrintWhatTheyAsk_data()
{
    // Pages and copies are JSON values and not text or numbers, so that a row can send the wrong
    // type, such as a number for the page area or true for the copies.
    QTest::addColumn<QJsonValue>("pages");
    QTest::addColumn<QJsonValue>("copies");
    QTest::addColumn<int>("retCode");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("printed"); // pages in the queue's PDF; 0: no job at all
    QTest::addColumn<int>("duplex");  // "doublesideprint" on the test queue, which prints one-sided
    const QString ok = QStringLiteral("打印成功");
    const QString failed = QStringLiteral("打印失败：");
    const QString paramError = QStringLiteral("param error!");
    // Fifty thousand ones and their commas make a text of 99,999 characters. It names a single
    // page, as "1,1,1" does, but unlike that short form it must be refused.
    QString many;
    for (int i = 0; i < 50000; ++i)
        many += i ? QStringLiteral(",1") : QStringLiteral("1");
    QTest::newRow("every page by \"*\"") << QJsonValue("*") << QJsonValue(1) << 0 << ok << 3 << 0;
    QTest::newRow("range of pages 2 to 3") << QJsonValue("2-3") << QJsonValue(1) << 0 << ok << 2 << 0;
    QTest::newRow("a page named three times") << QJsonValue("1,1,1") << QJsonValue(1) << 0 << ok << 1 << 0;
    // The ranges name pages 1, 2 and 3 more than once, and the three of them are printed once
    // each.
    QTest::newRow("overlapping ranges") << QJsonValue("3,1-3,2") << QJsonValue(1) << 0 << ok << 3 << 0;
    QTest::newRow("one page 50,000 times") << QJsonValue(many) << QJsonValue(1) << 1 << failed << 0 << 0;
    QTest::newRow("signed number") << QJsonValue("+2") << QJsonValue(1) << 1 << failed << 0 << 0;
    QTest::newRow("page past the end") << QJsonValue("4") << QJsonValue(1) << 1 << failed << 0 << 0;
    QTest::newRow("numeric page area") << QJsonValue(2) << QJsonValue(1) << 3 << paramError << 0 << 0;
    // Must be refused and not cut down to 1, since the client would then be told of success for a
    // count it didn't ask for.
    QTest::newRow("copies 1.9") << QJsonValue("1") << QJsonValue(1.9) << 3 << paramError << 0 << 0;
    QTest::newRow("copies true") << QJsonValue("1") << QJsonValue(true) << 3 << paramError << 0 << 0;
    QTest::newRow("copies as text") << QJsonValue("1") << QJsonValue("2") << 3 << paramError << 0 << 0;
    QTest::newRow("no copies") << QJsonValue("1") << QJsonValue(0) << 3 << paramError << 0 << 0;
    QTest::newRow("a thousand copies") << QJsonValue("1") << QJsonValue(1000) << 3 << paramError << 0 << 0;
    // Sheets printed one-sided where two-sided was asked would be no success either.
    QTest::newRow("two-sided on a one-sided queue") << QJsonValue("*") << QJsonValue(1) << 1
                                                    << QStringLiteral("打印失败：打印机 $queue 不支持双面打印")
                                                    << 0 << 1;
    // One page fills one side whichever mode is asked for, so a one-sided printer can do this as
    // requested; the three pages of the row before can't be.
    QTest::newRow("one page two-sided") << QJsonValue("2") << QJsonValue(1) << 0 << ok << 1 << 1;
    QTest::newRow("a billion copies") << QJsonValue("1") << QJsonValue(1e9) << 3 << paramError << 0 << 0;
}

// The answer says what was printed: a range that names no page and a copy count the printer
// would not be given as asked print nothing and are never answered with success; each page
// named prints once.
void TestSvcProtocol::requestsPrintWhatTheyAsk()
{
    QFETCH(QJsonValue, pages);
    QFETCH(QJsonValue, copies);
    QFETCH(int, retCode);
    QFETCH(QString, msg);
    QFETCH(int, printed);
    QFETCH(int, duplex);
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    // The two-sided rows expect a printer without a duplex unit. On one that has it, the refusal
    // would rightly not come, so those rows are skipped there.
    const QList<QPrinter::DuplexMode> modes = QPrinterInfo::printerInfo(printtest::printer()).supportedDuplexModes();
    if (duplex && (modes.contains(QPrinter::DuplexLongSide) || modes.contains(QPrinter::DuplexShortSide)))
        QSKIP("the test printer has a duplex unit");
    msg.replace(QStringLiteral("$queue"), printtest::printer());
    OfdBuilder b;
    for (int i = 0; i < 3; ++i)
        b.addPage(QString());
    const QString token = QStringLiteral("svcask%1x%2").arg(QCoreApplication::applicationPid()).arg(++m_seq);
    const QString path = m_tmp.filePath(token + ".ofd");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b.build());
    // The file object is still in scope when the request is sent, so it has to be closed here for
    // its content to reach the disk in time.
    f.close();
    const QByteArray got =
        ask(printRequest(path, printtest::printer(), QString(),
                         {{"copies", copies}, {"pageArea", pages}, {"doublesideprint", duplex}}),
            1 << 20);
    QVERIFY2(answers(got, retCode, msg), got.left(300).constData());
    // A refused request must also leave the queue empty. The return is needed because there is no
    // PDF to count.
    if (printed == 0) {
        QVERIFY(printtest::noPdf(token, 1500));
        return;
    }
    const QString pdf = printtest::waitForPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    QCOMPARE(printtest::readPdf(pdf).size(), printed);
}

void TestSvcProtocol::badInput_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("responseSize");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("noNul");
    // The frame's own answer (FVFrame::parseCmd), unchanged.
    const QByteArray frameJson = R"({"msg":"Interface not supported!","ret_code":2})";
    QTest::newRow("not JSON") << QByteArray("print it") << 65536 << expectedAnswer(3, "param error!") << false;
    QTest::newRow("no signsatus") << QByteArray(
        R"({"interface":"printFile","params":{"fileUrl":"/x.ofd","copies":1,"printerName":"PDF",)"
        R"("pageArea":"1","doublesideprint":0}})")
                                  << 65536 << expectedAnswer(3, "Param not found!") << false;
    QTest::newRow("no params") << QByteArray(R"({"interface":"setNotifyAddress"})") << 65536
                               << expectedAnswer(3, "Param not found!") << false;
    // Interface names are matched with their case. Parameter names are not: the byte-order mark
    // row below sends "URI" and expects success.
    QTest::newRow("interface in other case")
        << QByteArray(R"({"interface":"PrintFile","params":{}})") << 65536 << frameJson << false;
    QTest::newRow("empty interface") << QByteArray(R"({"interface":"","params":{}})") << 65536 << frameJson << false;
    QTest::newRow("byte-order mark and trailing text")
        << QByteArray("\xEF\xBB\xBF  {\"interface\":\"setNotifyAddress\",\"params\":{\"URI\":\"\"}} trailing") << 65536
        << expectedAnswer(0, "") << false;
    // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 is a plain bracket that can't continue it, so
    // the path can't be decoded. The answer has to say so instead of reporting a missing file
    // under an altered name.
    QTest::newRow("invalid UTF-8 in fileUrl")
        << QByteArray("{\"interface\":\"printFile\",\"params\":{\"fileUrl\":\"/tmp/\xC3\x28.ofd\",\"copies\":1,"
                      "\"printerName\":\"PDF\",\"pageArea\":\"1\",\"signsatus\":1,\"doublesideprint\":0}}")
        << 65536 << expectedAnswer(1, "文档打开失败：路径不是 UTF-8 文本") << false;
    const QByteArray full = expectedAnswer(3, "param error!");
    // A segment of 20 bytes has room for 19 bytes of the answer and the closing NUL, so the text
    // must be cut there and nothing written beyond the segment.
    QTest::newRow("answer longer than its segment") << QByteArray("nope") << 20 << full.left(19) << false;
    QByteArray big = R"({"interface":"getPrinterNameList","params":{"pad":")" + QByteArray(16 << 20, 'p') + "\"}}";
    QTest::newRow("16 MB request") << big << 65536 << QByteArray("$printers") << false;
    // The request fills its segment to the last byte, so the service has to stop at the segment's
    // size; looking for a NUL would lead it past the end.
    QTest::newRow("segment full, no NUL")
        << QByteArray(R"({"interface":"getPrinterNameList"})") << 65536 << QByteArray("$printers") << true;
}

void TestSvcProtocol::badInput()
{
    QFETCH(QByteArray, request);
    QFETCH(int, responseSize);
    QFETCH(QByteArray, answer);
    QFETCH(bool, noNul);
    const QByteArray got = ask(request, size_t(responseSize), noNul);
    // The list depends on the printers of the machine, so "$printers" stands for any answer in the
    // service's layout.
    if (answer == "$printers")
        QVERIFY2(got.startsWith("{\n\t\"ret_code\":\t"), got.left(200).constData());
    else
        QCOMPARE(got, answer);
    // The actual point for much of this input: after it, the service still takes and answers an
    // ordinary request.
    QVERIFY(ask(printersRequest()).startsWith("{\n\t\"ret_code\":\t"));
}

void TestSvcProtocol::messagesWithoutRequest_data()
{
    QTest::addColumn<QString>("message");
    // Longer than a path may be on Linux, so it can't name a file, and long enough to show in the
    // log's size if it were written there in full.
    QTest::newRow("10,000 characters") << "/tmp/" + QString(10000, QLatin1Char('a'));
    QTest::newRow("file without segments") << "$file";
    QTest::newRow("empty") << QString();
}

// Paths that name no request segment take the "pszParams=NULL" road; the service goes on, and
// its log keeps a bounded beginning of each.
void TestSvcProtocol::messagesWithoutRequest()
{
    QFETCH(QString, message);
    if (message == "$file") {
        message = m_tmp.filePath("no-segments");
        QFile f(message);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString logBefore = m_service.logText();
    const int before = logBefore.count(QStringLiteral("pszParams=NULL"));
    QVERIFY(m_service.send(message));
    // A message without a request gets no answer to wait for. This request is sent after it, and
    // its answer shows that the service has gone past the message, so the log can be read now.
    QVERIFY(ask(printersRequest()).startsWith("{\n\t\"ret_code\":\t"));
    const QString log = m_service.logText();
    // Exactly one more, so the request sent in between must not have taken the same road. The size
    // check that follows allows 4096 characters, which the message of 10,005 characters would
    // break if logged whole.
    QCOMPARE(log.count(QStringLiteral("pszParams=NULL")), before + 1);
    // The message, the answer to the printer list and their framing: a few kB at most.
    QVERIFY2(log.size() - logBefore.size() < 4096, qPrintable(QString::number(log.size() - logBefore.size())));
}

// The test defined below is run as well: Qt finds the slots through the class declaration, not by
// where their bodies stand.
QTEST_MAIN(TestSvcProtocol)

// A print of thousands of pages runs while later requests, prints among them, get their answers;
// a request for more pages than one job may print is refused at once. Ending the service ends
// the long job, answers its client and leaves no spool file behind.
void TestSvcProtocol::longJobHoldsNoOtherRequest()
{
    if (printtest::printer().isEmpty())
        QSKIP("needs the test printer of scripts/test (FV_TEST_PRINTER)");
    // 5001 pages serve two purposes: printed in full they are too many for one job, while the
    // range 1-4000 is accepted and runs long enough for other requests to overtake it. Object IDs
    // start at 100000 and rise with the page, so they stay unique within the document.
    OfdBuilder big;
    for (int i = 0; i < 5001; ++i)
        big.addPage(QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"10 10 100 100\" Fill=\"true\">"
                                   "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 C</ofd:AbbreviatedData>"
                                   "</ofd:PathObject>")
                        .arg(100000 + i));
    const QString token = QStringLiteral("svclong%1").arg(QCoreApplication::applicationPid());
    const QString bigFile = m_tmp.filePath(token + ".ofd");
    QFile out(bigFile);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(out.write(big.build()) > 0);
    out.close();
    OfdBuilder small;
    small.addPage(QString());
    const QString smallFile = m_tmp.filePath(token + "short.ofd");
    QFile smallOut(smallFile);
    QVERIFY(smallOut.open(QIODevice::WriteOnly) && smallOut.write(small.build()) > 0);
    smallOut.close();

    Segments longJob(m_tmp.path(), token + ".long");
    QVERIFY(longJob.create(printRequest(bigFile, printtest::printer(), QStringLiteral("1-4000"))));
    QVERIFY(m_service.send(longJob.path()));
    // Its progress reaches the service's log while it prints.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.logText().contains(QStringLiteral("/4000 pages drawn")), 120000);
    const QString spool = m_service.folder() + QStringLiteral("/bin/temp/FolvaneSpool");
    // Reads the folder anew at each call, as it is needed twice: there must be a file while the
    // job prints and none after the service has ended.
    const auto spooled = [&spool] {
        QStringList files;
        for (QDirIterator it(spool, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    };
    // The job's pages go to a spool file of its own folder.
    QVERIFY(!spooled().isEmpty());

    Segments tooMany(m_tmp.path(), token + ".all");
    // An empty range asks for the whole document, which brings the page count to 5001.
    QVERIFY(tooMany.create(printRequest(bigFile, printtest::printer(), QString())));
    QVERIFY(m_service.send(tooMany.path()));
    Segments shortJob(m_tmp.path(), token + ".short");
    QVERIFY(shortJob.create(printRequest(smallFile, printtest::printer(), QStringLiteral("1"))));
    QVERIFY(m_service.send(shortJob.path()));
    Segments printers(m_tmp.path(), token + ".printers");
    QVERIFY(printers.create(printersRequest()));
    QVERIFY(m_service.send(printers.path()));

    QVERIFY(printers.waitAnswered());
    QVERIFY(printers.response().contains(printtest::printer().toUtf8()));
    QVERIFY(tooMany.waitAnswered());
    QVERIFY2(answers(tooMany.response(), 1, QStringLiteral("打印失败：页数 5001 超过")),
             tooMany.response().constData());
    QVERIFY(shortJob.waitAnswered());
    QCOMPARE(shortJob.response(), expectedAnswer(0, "打印成功"));
    QVERIFY(!printtest::waitForPdf(token + "short").isEmpty());
    // The long job was sent first and is still without an answer after the three later ones have
    // theirs, which shows that it held none of them up.
    QVERIFY(!longJob.waitAnswered(1));
    // Two jobs run at a time: a second long one runs, a third waits for a free place.
    Segments second(m_tmp.path(), token + ".second");
    QVERIFY(second.create(printRequest(bigFile, printtest::printer(), QStringLiteral("1-4000"))));
    QVERIFY(m_service.send(second.path()));
    // Collects distinct job numbers from the progress lines of 4000-page jobs. The log keeps old
    // lines, so the result is how many such jobs have drawn pages so far, not how many are drawing
    // now; the short job has another total and is not counted.
    const auto printing = [this] {
        QSet<QString> jobs;
        const QRegularExpression line(QStringLiteral("print job (\\d+): \\d+/4000 pages drawn"));
        for (auto it = line.globalMatch(m_service.logText()); it.hasNext();)
            jobs << it.next().captured(1);
        return jobs.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(printing() == 2, 120000);
    Segments third(m_tmp.path(), token + ".third");
    QVERIFY(third.create(printRequest(bigFile, printtest::printer(), QStringLiteral("1-4000"))));
    QVERIFY(m_service.send(third.path()));
    // The service took the third request (send returns once it is queued there); waiting for a
    // place, it shows nowhere: a moment for the service to file it before it is ended.
    QTest::qWait(1000);

    // Ended with the service: every client is told, and no spool file is left. Which jobs ran
    // is read from the finished log: a job may end, and the third start, at any moment until then.
    QCOMPARE(m_service.terminate(), 0);
    const QString log = m_service.logText();
    // Both helpers give a position in the finished log, or -1 if the line is not there. Lines are
    // appended as things happen, so a smaller position means earlier.
    const auto started = [&log](const Segments& job) {
        return log.indexOf(QStringLiteral(" for ") + job.path() + QStringLiteral(" (bounds"));
    };
    const auto ended = [&log](const Segments& job) {
        return log.indexOf(QStringLiteral("print job for ") + job.path() + QStringLiteral(" ended"));
    };
    const int thirdStarted = started(third);
    if (thirdStarted >= 0) {
        // On a fast machine the first job may have printed all its pages, freeing its place.
        const int longEnded = ended(longJob), secondEnded = ended(second);
        // A third job may start only after one of the first two has ended. If it starts at
        // position 9000, an end at 8500 is enough; with both ends missing or later, three jobs ran
        // at once and the test fails.
        QVERIFY2((longEnded >= 0 && longEnded < thirdStarted) || (secondEnded >= 0 && secondEnded < thirdStarted),
                 "a third job ran while two were running");
    }
    QList<Segments*> ran{&longJob, &second};
    if (thirdStarted >= 0)
        ran << &third;
    for (Segments* job : ran) {
        // The service is already gone, so the answer must have been written before it ended; the
        // short wait is no time for further work.
        QVERIFY(job->waitAnswered(1000));
        if (job->response() == expectedAnswer(0, "打印成功"))
            continue; // finished before the service ended
        QVERIFY2(answers(job->response(), 1, QStringLiteral("打印失败：打印任务意外结束")),
                 job->response().constData());
    }
    if (thirdStarted < 0) {
        // A job that was still waiting for a place is told that the service has stopped, which
        // differs from the text for a job broken off while printing.
        QVERIFY(third.waitAnswered(1000));
        QVERIFY2(answers(third.response(), 1, QStringLiteral("打印失败：打印服务已停止")),
                 third.response().constData());
    }
    QCOMPARE(spooled(), QStringList());
    // The check before sees files alone; this one also catches an empty job folder left behind.
    QCOMPARE(QDir(spool).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Gives cleanupTestCase a service to terminate; without it the final check of the exit status
    // would have no process to work on.
    QVERIFY(m_service.start({}, display()));
}

#include "tst_svcprotocol.moc"
