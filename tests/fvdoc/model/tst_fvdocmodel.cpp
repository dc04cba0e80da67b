// The document model over real files: properties, permission password, page edits,
// conversion and remote opening.
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVDocument_Ofd.h"
#include "FVDocument_Pdf.h"
#include "FVDocTextManager.h"
#include "FVSignTime.h"
#include "ofdbuilder/ofdbuilder.h"

#include <fixdoc/fixdocument.h>
#include <poppler-qt5.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include "samples.h"
#include "settle.h"
#include <QRegularExpression>

namespace {

// Three pages whose text tells them apart: "第1页" ... with a system font.
QByteArray threePages()
{
    // The red box spans 20..60 by 60..90 mm on a 210 x 297 mm page, so its centre is (40, 75) mm.
    // The rendering tests probe that point, turned where the page is turned, so moving the box
    // means changing them too. IDs run 101..103 for the texts and 201..203 for the boxes, which
    // keeps them distinct across the pages.
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    for (int i = 1; i <= 3; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 150 20\" Font=\"3\" Size=\"10\">"
                                 "<ofd:TextCode X=\"0\" Y=\"10\" DeltaX=\"10 10 10\">第%2页</ofd:TextCode></ofd:TextObject>"
                                 "<ofd:PathObject ID=\"%3\" Boundary=\"20 60 40 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/>"
                                 "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 30 L 0 30 C</ofd:AbbreviatedData></ofd:PathObject>")
                      .arg(100 + i)
                      .arg(i)
                      .arg(200 + i),
                  QSizeF(210, 297));
    return b.build();
}

// Two documents, "甲" and "乙", each with versions 1 and 2 ("甲一", "甲二"...); the second
// marks version 2 current.
QByteArray twoDocuments() { return ofdTwoBodiesWithVersions(2); }

QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A short write counts as a failure too, and both failures give an empty path. On success the
    // file is flushed and closed when f goes out of scope, before the caller can open the path.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return QString();
    return path;
}

QString pageText(FVDocument* doc, int page)
{
    // Unicode properties make \s match wide spaces such as U+3000 as well, so only visible
    // characters are compared. Page numbers start at 1.
    return doc->engine()->pageString(page).remove(QRegularExpression(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption));
}

QString squeeze(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption));
}

// A one-shot HTTP server on 127.0.0.1 answering every request with `status` and `body`.
class LoopbackServer : public QTcpServer {
public:
    int status = 200;
    QByteArray body;
    QByteArray lastRequest;
    // Port 0 lets the system pick a free port, which url() reads back through serverPort(), so
    // parallel runs do not collide.
    LoopbackServer() { listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

protected:
    // Connections are answered here and never reach the pending queue of QTcpServer. The server
    // lives in the test's own thread, so a request is served only while the test runs the event
    // loop, as the QTRY macros do. Sockets are children of the server and go with it.
    void incomingConnection(qintptr fd) override
    {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        connect(s, &QTcpSocket::readyRead, s, [this, s]() {
            // A request may arrive in pieces, so the bytes are gathered until the blank line that
            // ends the header. remoteOpen() also reads this buffer to tell whether the server was
            // asked at all.
            lastRequest += s->readAll();
            const int headerEnd = lastRequest.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // The tests use 200 and 404 only; another status would be sent with the "Not Found"
            // reason.
            const QByteArray reason = status == 200 ? "OK" : "Not Found";
            s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Qt first sends what is still in the write buffer and then closes, so the body is not
            // cut short.
            s->disconnectFromHost();
        });
    }
};

} // namespace

// Qt Test runs the private slots in order, each once per row of its _data slot, with
// initTestCase() first and cleanup() after every row. The tests share the FVDocManager singleton
// and one temporary directory, so cleanup() must empty the manager and file names must not clash.
class TestFVDocModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void properties_data();
    void properties();
    void permsPrint_data();
    void permsPrint();
    void permissionPassword();
    void permissionPasswordOfEarlierFile();
    void pageEdits();
    void insertFromFileAndRotate();
    void failuresLeaveDocument();
    void printPageRotation();
    void ofdToPdfKeepsText_data();
    void ofdToPdfKeepsText();
    void toOfdAndSplit();
    void pdfWordsStayFindableInOfd();
    void remoteOpen_data();
    void remoteOpen();
    void docSelection_data();
    void docSelection();
    void signTime_data();
    void signTime();

private:
    FVDocument* openCopy(const QByteArray& data, const QString& name = QStringLiteral("doc.ofd"));
    QString m_dir;
    // Removes the directory and the files in it when the test object is destroyed.
    QTemporaryDir m_tmp;
    // Counter put into file names by openCopy() and docSelection(), so each row works on a file of
    // its own: "1doc.ofd", "2doc.ofd" and so on.
    int m_n = 0;
};

void TestFVDocModel::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_dir = m_tmp.path();
}

void TestFVDocModel::cleanup()
{
    // Tests may leave documents open, and a failed QVERIFY returns from the test at once, so
    // closing happens here rather than at the end of each test.
    for (FVDocument* d : FVDocManager::instance()->documents())
        FVDocManager::instance()->close(d->fileName());
    // Objects handed to deleteLater() go away only when their DeferredDelete event is delivered.
    // Sending those events now keeps them from living on into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

FVDocument* TestFVDocModel::openCopy(const QByteArray& data, const QString& name)
{
    const QString path = writeFile(QDir(m_dir).filePath(QString::number(++m_n) + name), data);
    // The start value is not 0, the success code, so an open() that leaves status untouched cannot
    // pass as a success.
    int status = 6;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || status != 0)
        return nullptr;
    return doc;
}

void TestFVDocModel::properties_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Title") << "Title" << QVariant(QStringLiteral("公文标题")) << QVariant(QStringLiteral("公文标题"));
    QTest::newRow("Author") << "Author" << QVariant(QStringLiteral("张三")) << QVariant(QStringLiteral("张三"));
    QTest::newRow("Subject") << "Subject" << QVariant(QStringLiteral("主题")) << QVariant(QStringLiteral("主题"));
    QTest::newRow("Abstract") << "Abstract" << QVariant(QStringLiteral("摘要")) << QVariant(QStringLiteral("摘要"));
    QTest::newRow("Keywords") << "Keywords" << QVariant(QStringLiteral("甲;乙")) << QVariant(QStringLiteral("甲;乙"));
    QTest::newRow("PermsEdit") << "PermsEdit" << QVariant(false) << QVariant(false);
    QTest::newRow("PermsExport") << "PermsExport" << QVariant(false) << QVariant(false);
    QTest::newRow("start date") << "PermsValidPriodStart" << QVariant(QDate(2024, 1, 2)) << QVariant(QDate(2024, 1, 2));
    // The reason for separate value and expected columns: an empty string is written, and an
    // invalid date must come back.
    QTest::newRow("end date cleared") << "PermsValidPriodEnd" << QVariant(QString()) << QVariant(QDate());
}

void TestFVDocModel::properties()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    // The built file has no author, so a value read back later can only come from the
    // setDocProperty() below.
    QCOMPARE(doc->getDocProperty(QStringLiteral("Author"), -1, true).toString(), QString());
    doc->setDocProperty(key, value, -1);
    QVERIFY(doc->save());
    // The name is copied before close(), after which doc is no longer used. Reopening by that name
    // checks what reached the disk, not what the first object held in memory.
    const QString path = doc->fileName();
    FVDocManager::instance()->close(path);
    int status = 6;
    FVDocument* again = FVDocManager::instance()->open(path, status);
    QVERIFY(again);
    const QVariant got = again->getDocProperty(key, -1, true);
    // The value may come back from the file in another variant type, so both sides are converted
    // to the expected type before they are compared. For the cleared date, toDate() must give the
    // same invalid QDate on both sides.
    if (expected.type() == QVariant::Date)
        QCOMPARE(got.toDate(), expected.toDate());
    else if (expected.type() == QVariant::Bool)
        QCOMPARE(got.toBool(), expected.toBool());
    else
        QCOMPARE(got.toString(), expected.toString());
    // This permission must also be visible as a QObject property of the reopened document, not
    // only through getDocProperty().
    if (key == QLatin1String("PermsExport"))
        QCOMPARE(again->property("PermsExport"), QVariant(false));
}

void TestFVDocModel::permsPrint_data()
{
    // The text is a flag, a comma and a number of copies, where -1 stands for no limit. The flag
    // alone decides the printable column: "0,5" is denied although it names five copies.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("printable");
    QTest::newRow("denied with copies") << "0,5" << false;
    QTest::newRow("allowed unlimited") << "1,-1" << true;
    QTest::newRow("denied unlimited") << "0,-1" << false;
}

// A password set before (its digest in the file) still unlocks: the digest is standard
// PBKDF2-HMAC-SHA256, here the RFC 7914 vector ("passwd", salt "salt", one round).
void TestFVDocModel::permissionPasswordOfEarlierFile()
{
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc && doc->engine());
    // info is a copy, so the added entry reaches the document only through setDocInfo() below.
    fixdoc::DocInfo info = doc->engine()->docInfo();
    const QByteArray key = QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    // The stored form is scheme, rounds, salt and key, parted by '$', with salt and key in Base64.
    // The 1 between the first two signs is the round count; the key is 32 bytes, the length of one
    // SHA-256 result.
    info.customData << qMakePair(
        QStringLiteral("PermsPassWordDigest"),
        QStringLiteral("pbkdf2-sha256$1$%1$%2")
            .arg(QString::fromLatin1(QByteArray("salt").toBase64()), QString::fromLatin1(key.toBase64())));
    doc->engine()->setDocInfo(info);
    QCOMPARE(doc->verifyDocproperty(QStringLiteral("wrong")), 1);
    QCOMPARE(doc->verifyDocproperty(QStringLiteral("passwd")), 0);
}

void TestFVDocModel::permsPrint()
{
    QFETCH(QString, text);
    QFETCH(bool, printable);
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    // A file without any print permission entry counts as printable.
    QVERIFY(doc->getDocProperty(QStringLiteral("PermsPrint"), -1, true).toBool());
    doc->setDocProperty(QStringLiteral("PermsPrint"), text, -1);
    const QVariant v = doc->getDocProperty(QStringLiteral("PermsPrint"), -1, true);
    // One variant has to convert both ways. A plain string variant would not do: Qt turns any
    // string other than empty, "0" or "false" into true, so "0,5" would read as allowed.
    QCOMPARE(v.toBool(), printable);
    QCOMPARE(v.toString(), text);
}

// Follows a password through its life: none, set, locked after reopening, unlocked, cleared.
// verifyDocproperty() answers 2 when no password is set, 1 when the given one does not match and 0
// when it unlocks the document.
void TestFVDocModel::permissionPassword()
{
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    QCOMPARE(doc->verifyDocproperty(QString()), 2);
    QVERIFY(doc->encryptDocproperty(QStringLiteral("secret-1")));
    // Setting a permission still works here because the document that has just been given its
    // password is not locked. The same call is refused after reopening, until the password is
    // verified.
    doc->setDocProperty(QStringLiteral("PermsEdit"), false, -1);
    QVERIFY(doc->save());
    const QString path = doc->fileName();
    // The password itself is never in the file.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // An OFD file is a zip package, so a search through its raw bytes could miss a password held
    // in a compressed part. The part is therefore read unpacked.
    auto reread = fixdoc::Document::open(path);
    QVERIFY(reread);
    QVERIFY(!reread->partData(QStringLiteral("OFD.xml")).contains("secret-1"));
    FVDocManager::instance()->close(path);

    int status = 6;
    doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    // On a locked document the empty password is simply a wrong one: the answer is 1, where the
    // file without a password gave 2.
    QCOMPARE(doc->verifyDocproperty(QString()), 1);
    QCOMPARE(doc->verifyDocproperty(QStringLiteral("wrong")), 1);
    QCOMPARE(doc->getDocProperty(QStringLiteral("docPremsDecrypt"), -1, true).toBool(), false);
    // Locked: neither permissions nor the password change.
    doc->setDocProperty(QStringLiteral("PermsEdit"), true, -1);
    QCOMPARE(doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool(), false);
    // An empty password means removing the protection, which is refused while locked. The check
    // after it shows that the old password is still in force.
    QVERIFY(!doc->encryptDocproperty(QString()));
    QCOMPARE(doc->verifyDocproperty(QString()), 1);

    QCOMPARE(doc->verifyDocproperty(QStringLiteral("secret-1")), 0);
    QCOMPARE(doc->getDocProperty(QStringLiteral("docPremsDecrypt"), -1, true).toBool(), true);
    QCOMPARE(doc->getDocProperty(QStringLiteral("docPremsPassWord"), -1, true).toString(), QStringLiteral("secret-1"));
    // The same call succeeds once the password has been verified, and the state goes back to 2, no
    // password.
    QVERIFY(doc->encryptDocproperty(QString()));
    QCOMPARE(doc->verifyDocproperty(QString()), 2);
    auto* ofd = qobject_cast<FVDocument_Ofd*>(doc);
    QVERIFY(ofd);
    QCOMPARE(ofd->getDocumentMetaDataCount(), 0);
}

void TestFVDocModel::pageEdits()
{
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    QSignalSpy moved(doc, &FVDocument::movePageFinished);
    QSignalSpy inserted(doc, &FVDocument::insertPageFinished);
    QSignalSpy removed(doc, &FVDocument::removePageFinished);
    // Positions count from 1 and name the place the page has afterwards: page 1 moved to 3 turns 1
    // 2 3 into 2 3 1. The notes at the line ends give the order after each step, and each step
    // builds on the one before.
    QVERIFY(doc->movePage(1, 3));                        // 2 3 1
    QVERIFY(doc->copyPage(1, 4));                        // 2 3 1 2
    QVERIFY(doc->insertPage(2, QSizeF(100, 50)));        // 2 _ 3 1 2
    QVERIFY(doc->deletePage(3));                         // 2 _ 1 2
    QCOMPARE(moved.count(), 1);
    // Two, because copyPage() reports through insertPageFinished just as insertPage() does.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(removed.count(), 1);
    QVERIFY(doc->isDocModifyed());
    QVERIFY(doc->save());
    const QString path = doc->fileName();
    FVDocManager::instance()->close(path);
    int status = 6;
    doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 4);
    // The empty entry is the blank page put in at position 2.
    const QStringList expected = {"第2页", "", "第1页", "第2页"};
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(pageText(doc, i), expected[i - 1]);
        // The caller owns the returned image, so each one goes into a unique_ptr.
        std::unique_ptr<QImage> img(doc->getThumbnail(i, 0.5f));
        QVERIFY(img);
    }
    QCOMPARE(doc->getPageSizeMM(2).toSize(), QSize(100, 50));
    // The red box is drawn on the copied page as on its original.
    std::unique_ptr<QImage> a(doc->getThumbnail(1, 1.0f)), b(doc->getThumbnail(4, 1.0f));
    // The centre of the box, (40, 75) mm, lies 15 mm or more from its edges, so smoothing at the
    // edges cannot change the colour read there.
    const QPoint red(qRound(doc->mmConvertToPx(40)), qRound(doc->mmConvertToPx(75)));
    QCOMPARE(QColor(a->pixel(red)), QColor(Qt::red));
    QCOMPARE(a->pixel(red), b->pixel(red));
}

void TestFVDocModel::insertFromFileAndRotate()
{
    const QString other = writeFile(QDir(m_dir).filePath(QStringLiteral("other.ofd")), threePages());
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    // Page 3 of the other file goes in at position 2, giving 1 3 2 3. Appending all of its pages
    // then gives 1 3 2 3 1 2 3, the seven pages expected below.
    QVERIFY(doc->insertPage(2, other, QStringLiteral("3"), QSizeF(-1, -1)));
    auto* ofd = qobject_cast<FVDocument_Ofd*>(doc);
    QVERIFY(ofd->appendFileInOfd(other, QStringLiteral("*")));
    QCOMPARE(doc->getPageCount(), 7);
    QSignalSpy rotated(doc, &FVDocument::rotateChanged);
    // Taken before the turn, since the reopened page must show the same size with width and height
    // swapped.
    const QSize before = doc->getPageSize(1);
    doc->setRotate(90, QStringLiteral("1"));
    QCOMPARE(rotated.count(), 1);
    // The four numbers act as margins and not as x, y, width and height: 10 mm comes off each
    // side, so 210 x 297 becomes 190 x 277, as checked after reopening. The page's text starts 20
    // mm in and is still found.
    doc->clipPage(3, QRectF(10, 10, 10, 10), QSizeF(-1, -1));
    QVERIFY(doc->save());
    const QString path = doc->fileName();
    FVDocManager::instance()->close(path);
    int status = 6;
    doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    const QStringList expected = {"第1页", "第3页", "第2页", "第3页", "第1页", "第2页", "第3页"};
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(pageText(doc, i), expected[i - 1]);
    QCOMPARE(doc->getPageSize(1), before.transposed());
    QCOMPARE(doc->getPageSizeMM(3).toSize(), QSize(190, 277));
    // The red box (20..60 x 60..90 mm) of page 1 turned clockwise on a 297 mm tall page.
    std::unique_ptr<QImage> img(doc->getThumbnail(1, 1.0f));
    QVERIFY(img);
    // A clockwise quarter turn sends (x, y) to (H - y, x), with H the old height. The centre of
    // the box goes from (40, 75) to (297 - 75, 40) = (222, 40) mm.
    const QPoint turned(qRound(doc->mmConvertToPx(297 - 75)), qRound(doc->mmConvertToPx(40)));
    QCOMPARE(QColor(img->pixel(turned)), QColor(Qt::red));
    // Inserted pages render their text like the source.
    std::unique_ptr<QImage> ins(doc->getThumbnail(2, 1.0f));
    QVERIFY(ins);
    QCOMPARE(QColor(ins->pixel(qRound(doc->mmConvertToPx(40)), qRound(doc->mmConvertToPx(75)))), QColor(Qt::red));
}

// Every refused edit must leave no trace: the page count, the modified flag and the bytes of the
// stream are compared after all of them. The byte comparison also needs getFileStream() to give
// equal output for an unchanged document.
void TestFVDocModel::failuresLeaveDocument()
{
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    const QByteArray before = doc->getFileStream();
    // Pages count from 1, so 0 and 4 are the nearest invalid numbers around a three-page document.
    QVERIFY(!doc->deletePage(0));
    QVERIFY(!doc->deletePage(4));
    QVERIFY(!doc->movePage(1, 9));
    QVERIFY(!doc->copyPage(5, 1));
    QVERIFY(!doc->insertPage(9, QSizeF(100, 100)));
    QVERIFY(!doc->insertPage(1, QSizeF(0, 100)));
    QVERIFY(!doc->insertPage(1, QDir(m_dir).filePath(QStringLiteral("missing.ofd")), QStringLiteral("*"), QSizeF()));
    const QString other = writeFile(QDir(m_dir).filePath(QStringLiteral("src.ofd")), threePages());
    // The range starts inside the three-page source but runs past its end. The whole insert is
    // refused; pages 2 and 3 are not taken on their own.
    QVERIFY(!doc->insertPage(1, other, QStringLiteral("2-9"), QSizeF(-1, -1)));
    QVERIFY(!doc->saveAs(QDir(m_dir).filePath(QStringLiteral("no/such/dir/x.ofd"))));
    QCOMPARE(doc->getPageCount(), 3);
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(doc->getFileStream(), before);
    int status = 6;
    QVERIFY(!FVDocManager::instance()->open(QDir(m_dir).filePath(QStringLiteral("missing.ofd")), status));
    QVERIFY(status != 0 && status != 5);
}

void TestFVDocModel::printPageRotation()
{
    FVDocument* doc = openCopy(threePages());
    QVERIFY(doc);
    stPrintParam r;
    r.flags = PRINT_BODY;
    r.scale = 1;
    r.pageRect = QRectF();
    // An empty page rectangle yields no image.
    QVERIFY(!doc->printPage(1, r));
    const QSizeF ps = doc->getPageSizeF(1);
    r.pageRect = QRectF(QPointF(0, 0), ps);
    r.rotation = 90;
    std::unique_ptr<QImage> img(doc->printPage(1, r));
    QVERIFY(img);
    // Width and height swap. At 96 pixels per inch, 210 x 297 mm is about 793.7 x 1122.5, so the
    // turned image is 1123 x 794.
    QCOMPARE(img->size(), QSize(qRound(ps.height()), qRound(ps.width())));
    // (x, y) lands at (y, W - x).
    const QPointF p(doc->mmConvertToPx(40), doc->mmConvertToPx(75));
    // This turn runs counter-clockwise, opposite to setRotate(90) in insertFromFileAndRotate(). In
    // millimetres, the centre of the box goes from (40, 75) to (75, 210 - 40) = (75, 170).
    QCOMPARE(QColor(img->pixel(qRound(p.y()), qRound(ps.width() - p.x()))), QColor(Qt::red));
    r.flags = PRINT_BODY | PRINT_GREY;
    img.reset(doc->printPage(1, r));
    const QColor grey(img->pixel(qRound(p.y()), qRound(ps.width() - p.x())));
    // The probe sits in the red box, where red is 255 and blue 0 without the grey flag, so equal
    // channels show that the flag took effect.
    QCOMPARE(grey.red(), grey.blue());
}

void TestFVDocModel::ofdToPdfKeepsText_data()
{
    QTest::addColumn<QString>("source");
    // An empty source tells the test to build its own file, so at least one row runs even when
    // there are no samples.
    QTest::newRow("built") << QString();
    const QDir samples(fvSample(QStringLiteral("ofd")));
    for (const QString& name : samples.entryList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name)) {
        auto doc = fixdoc::Document::open(samples.filePath(name));
        // Samples that do not open, or whose first page has no text, are left out.
        if (doc && !doc->pageString(1).trimmed().isEmpty())
            QTest::newRow(qPrintable(name)) << samples.filePath(name);
    }
}

void TestFVDocModel::ofdToPdfKeepsText()
{
    QFETCH(QString, source);
    if (source.isEmpty())
        source = writeFile(QDir(m_dir).filePath(QStringLiteral("text.ofd")), threePages());
    // The PDF goes to the temporary directory, so the sample directory is not written to.
    // completeBaseName() drops only the last suffix: "a.b.ofd" becomes "a.b.pdf".
    const QString pdf = QDir(m_dir).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"));
    QCOMPARE(FVDocManager::documentConvert(source, pdf, QStringLiteral("ofd"), QStringLiteral("pdf"), 1,
                                           QStringLiteral("*"), 0.0f),
             0);
    auto ofd = fixdoc::Document::open(source);
    std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(pdf));
    QVERIFY(doc);
    QCOMPARE(doc->numPages(), ofd->pageCount());
    for (int i = 0; i < doc->numPages(); ++i) {
        // Poppler counts pages from 0 and fixdoc from 1, hence i here and i + 1 for the OFD side.
        std::unique_ptr<Poppler::Page> page(doc->page(i));
        // Private-use code points name glyphs of the embedded font only; no text to compare.
        // Reading order may differ in table layouts (poppler orders by flow): compare the characters.
        QString got = squeeze(page->text(QRectF())).remove(QRegularExpression(QStringLiteral("[\\x{E000}-\\x{F8FF}]")));
        QString want = squeeze(ofd->pageString(i + 1)).remove(QRegularExpression(QStringLiteral("[\\x{E000}-\\x{F8FF}]")));
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        // Only serves the failure message: at is the first place where the sorted texts differ,
        // and up to 20 characters from there are shown for each side.
        int at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
        QVERIFY2(got == want, qPrintable(QStringLiteral("page %1 differs at %2: %3 | %4")
                                             .arg(i + 1).arg(at).arg(got.mid(at, 20), want.mid(at, 20))));
        // PDF sizes are in points, 72 to the inch, and OFD sizes in pixels, 96 to the inch. Both
        // become millimetres: an A4 width is about 595.3 points or 793.7 pixels, each 210 mm. Less
        // than 1 mm of difference is allowed for rounding.
        const QSizeF mm = page->pageSizeF() * (25.4 / 72.0);
        const QSizeF expect = ofd->pageSize(i + 1) * (25.4 / 96.0);
        QVERIFY(qAbs(mm.width() - expect.width()) < 1 && qAbs(mm.height() - expect.height()) < 1);
    }
}

// A PDF turned into OFD keeps its words as text that draws nothing: found where they are printed.
void TestFVDocModel::pdfWordsStayFindableInOfd()
{
    const QString pdf = QDir(m_dir).filePath(QStringLiteral("words.pdf"));
    {
        // The inner block matters: at its end the painter is destroyed first and the writer after
        // it, which finishes the PDF before the conversion reads it.
        QPdfWriter writer(pdf);
        // At 72 dots per inch one painter unit is one PDF point.
        writer.setResolution(72);
        QPainter p(&writer);
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 14));
        p.drawText(QPointF(72, 100), QStringLiteral("first page"));
        writer.newPage();
        // The line mixes Latin letters, Chinese and the characters < & >, which must be escaped in
        // the XML of an OFD and come back unchanged.
        p.drawText(QPointF(144, 300), QStringLiteral("Findme 查找词 <&> here"));
    }
    const QString ofdPath = QDir(m_dir).filePath(QStringLiteral("words.ofd"));
    QCOMPARE(FVDocManager::documentConvert(pdf, ofdPath, "pdf", "ofd", 1, "*", 0.0f), 0);
    auto source = fixdoc::Document::open(pdf);
    auto ofd = fixdoc::Document::open(ofdPath);
    QVERIFY(source && ofd);
    QCOMPARE(ofd->pageCount(), 2);

    // The text, in order, at the PDF's places.
    auto joined = [](const QList<fixdoc::TextChar>& chars) {
        QString t;
        for (const fixdoc::TextChar& c : chars)
            t += c.text;
        return t;
    };
    // Each page holds one line of text, so the first characters of both lists are the same letter
    // and their places can be compared directly.
    const QList<fixdoc::TextChar> ours = ofd->pageText(2), theirs = source->pageText(2);
    QVERIFY2(joined(ours).contains(QStringLiteral("Findme 查找词 <&> here")), qPrintable(joined(ours)));
    QVERIFY(!joined(ofd->pageText(1)).contains(QStringLiteral("Findme")));
    QVERIFY(!ours.isEmpty() && !theirs.isEmpty());
    const double px = 96.0 / 25.4; // page pixels per mm
    QVERIFY(qAbs(ours.first().rect.left() - theirs.first().rect.left()) < px);
    // Centres are compared, so a character box of another height around the same middle still
    // passes. The limit is 2 mm here, about 7.6 pixels, and 1 mm for the left edge.
    QVERIFY(qAbs(ours.first().rect.center().y() - theirs.first().rect.center().y()) < 2 * px);

    // Found through the document's search, on page 2.
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(ofdPath, status);
    QVERIFY(doc);
    const QList<FVTextInfo*> hits = doc->getTextManager()->searchDoc(QStringLiteral("查找词"), 0, 0);
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.first()->pageNo, 2);
    // Each hit is the head of a chain that the caller has to release through freeChain().
    for (FVTextInfo* chain : hits)
        FVDocTextManager::freeChain(chain);

    // The page draws what the PDF draws: its words once, as text.
    const QImage withText = ofd->render(2, 1.0);
    const QImage picture = source->render(2, 1.0);
    // The sizes must match first, since the loops use one image's bounds to read pixels from both.
    QCOMPARE(withText.size(), picture.size());
    long dark = 0, darkBefore = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            dark += qGray(withText.pixel(x, y)) < 128;
            darkBefore += qGray(picture.pixel(x, y)) < 128;
        }
    // Words painted twice, or not at all, would change the number of dark pixels. The limit is a
    // tenth of the PDF's count plus 20: with 1000 dark pixels, a difference of up to 119 passes.
    // The fixed 20 leaves some room on a page with little ink.
    QVERIFY2(qAbs(dark - darkBefore) < darkBefore / 10 + 20, qPrintable(QStringLiteral("%1 %2").arg(dark).arg(darkBefore)));
}

void TestFVDocModel::toOfdAndSplit()
{
    // PDF (made from the OFD) back to OFD.
    const QString src = writeFile(QDir(m_dir).filePath(QStringLiteral("split.ofd")), threePages());
    const QString pdf = QDir(m_dir).filePath(QStringLiteral("split.pdf"));
    // Mind the return values: documentConvert() gives 0 on success, while
    // docConvertFromMutilFile() and documentSplit() give 1 on success and 0 on failure.
    QCOMPARE(FVDocManager::documentConvert(src, pdf, "ofd", "pdf", 1, "*", 0.0f), 0);
    const QString back = QDir(m_dir).filePath(QStringLiteral("back.ofd"));
    QCOMPARE(FVDocManager::documentConvert(pdf, back, "pdf", "ofd", 1, "*", 0.0f), 0);
    int status = 6;
    FVDocument* doc = FVDocManager::instance()->open(back, status);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 3);
    std::unique_ptr<QImage> img(doc->getThumbnail(1, 1.0f));
    QVERIFY(img);
    // The box must still be at its place after going from OFD to PDF and back.
    QCOMPARE(QColor(img->pixel(qRound(doc->mmConvertToPx(40)), qRound(doc->mmConvertToPx(75)))), QColor(Qt::red));

    // Images to one OFD, in list order.
    QStringList images;
    for (QColor c : {QColor(Qt::blue), QColor(Qt::green)}) {
        QImage im(200, 100, QImage::Format_RGB32);
        im.fill(c);
        // name() gives "#0000ff" for blue; mid(1) drops the '#', so the file is "0000ff.png".
        images << QDir(m_dir).filePath(c.name().mid(1) + QStringLiteral(".png"));
        QVERIFY(im.save(images.last()));
    }
    const QString fromImages = QDir(m_dir).filePath(QStringLiteral("images.ofd"));
    QCOMPARE(FVDocManager::docConvertFromMutilFile(fromImages, QString(), images), 1);
    doc = FVDocManager::instance()->open(fromImages, status);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 2);
    // One image pixel becomes one page pixel, so the page takes the size of the picture.
    QCOMPARE(doc->getPageSize(1), QSize(200, 100));
    std::unique_ptr<QImage> p2(doc->getThumbnail(2, 1.0f));
    QCOMPARE(QColor(p2->pixel(100, 50)), QColor(Qt::green));
    // This failing call names the existing images.ofd as its target. The next conversion reads
    // that file, so the failure must leave it usable.
    QCOMPARE(FVDocManager::docConvertFromMutilFile(fromImages, QString(), {QDir(m_dir).filePath("none.png")}), 0);
    const QString jpg = QDir(m_dir).filePath(QStringLiteral("page.jpg"));
    QCOMPARE(FVDocManager::documentConvert(fromImages, jpg, "ofd", "jpg", 1, "*", 0.0f), 0);
    // A document of several pages is written as one picture per page, with the page number added
    // before the suffix: page.jpg gives page_2.jpg.
    QVERIFY(QFile::exists(QDir(m_dir).filePath(QStringLiteral("page_2.jpg"))));

    // Split by two pages: [1-2], [3].
    const QString a = QDir(m_dir).filePath(QStringLiteral("part_1.ofd"));
    const QString b = QDir(m_dir).filePath(QStringLiteral("part_2.ofd"));
    QCOMPARE(FVDocManager::documentSplit(src, a, "ofd", "1-2"), 1);
    QCOMPARE(FVDocManager::documentSplit(src, b, "ofd", "3"), 1);
    // The source has no page 4. The target is the part just written, and pb below still has to
    // find page 3 in it.
    QCOMPARE(FVDocManager::documentSplit(src, b, "ofd", "4"), 0);
    QCOMPARE(FVDocManager::getDocPageNum(a), 2);
    auto pa = fixdoc::Document::open(a), pb = fixdoc::Document::open(b);
    QCOMPARE(squeeze(pa->pageString(2)), QStringLiteral("第2页"));
    QCOMPARE(squeeze(pb->pageString(1)), QStringLiteral("第3页"));
    const QString pdfPart = QDir(m_dir).filePath(QStringLiteral("part.pdf"));
    QCOMPARE(FVDocManager::documentSplit(pdf, pdfPart, "pdf", "2,3"), 1);
    std::unique_ptr<Poppler::Document> pp(Poppler::Document::load(pdfPart));
    QCOMPARE(pp->numPages(), 2);
    // Zero and negative results are both accepted for a file that does not exist.
    QCOMPARE(FVDocManager::getDocPageNum(QDir(m_dir).filePath("none.ofd")) <= 0, true);
}

void TestFVDocModel::remoteOpen_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("moduleMissing"); // the network module is not where the libraries are
    QTest::newRow("downloaded") << 200 << true << false;
    QTest::newRow("not found") << 404 << false << false;
    // The server would answer 200 here, so the failure can only come from the missing module.
    QTest::newRow("network module missing") << 200 << false << true;
}

void TestFVDocModel::remoteOpen()
{
    QFETCH(int, status);
    QFETCH(bool, ok);
    QFETCH(bool, moduleMissing);
    // An empty directory, used as the module path in the row where the network module must not be
    // found.
    QTemporaryDir noModules(QDir(m_dir).filePath(QStringLiteral("no-modules-XXXXXX")));
    QVERIFY(noModules.isValid());
    if (moduleMissing)
        qputenv("FV_MODULE_DIR", QFile::encodeName(noModules.path()));
    // A failed QVERIFY returns at once, so the variable is unset by a guard on every way out.
    // Otherwise the later remote rows would look for the module in the wrong directory.
    const auto restore = qScopeGuard([] { qunsetenv("FV_MODULE_DIR"); });
    LoopbackServer server;
    QVERIFY(server.isListening());
    server.status = status;
    server.body = status == 200 ? threePages() : QByteArray("missing");
    const QString url = server.url(QStringLiteral("/files/report.ofd?docIndex=0&docVersion=1"));
    int st = 6;
    FVDocument* doc = FVDocManager::instance()->open(url, st);
    // Opening an address returns a document with status 0 in all three rows, even where the
    // download will fail. The outcome comes later through one of two signals.
    QVERIFY(doc);
    QCOMPARE(st, 0);
    QVERIFY(doc->isUrl());
    QCOMPARE(doc->fileName(), url);
    // The directory and the query are cut from the address for this name, while fileName() keeps
    // the address whole.
    QCOMPARE(doc->cloudFileName(), QStringLiteral("report.ofd"));
    QVERIFY(!doc->isDownloadCloudFileFinished());
    // The spies are attached after open(), so both signals, the missing module's error included,
    // have to come later from the event loop; one sent inside open() would go unseen and the wait
    // below would time out.
    QSignalSpy done(doc, &FVDocument::downloadCloudFileFinished);
    QSignalSpy failed(doc, &FVDocument::openURLError);
    QTRY_COMPARE(done.count() + failed.count(), 1);
    fvSettle(); // what the first report left queued has run: a second report would be counted
    QCOMPARE(done.count() + failed.count(), 1);
    QCOMPARE(done.count(), ok ? 1 : 0);
    QCOMPARE(doc->isDownloadCloudFileFinished(), ok);
    QCOMPARE(doc->getPageCount(), ok ? 3 : 0);
    // The manager still finds the document by its full address, also after a failed download.
    QCOMPARE(FVDocManager::instance()->getDoc(url), doc);
    if (ok)
        QVERIFY(!doc->save());  // a remote document is uploaded, not saved in place
    // Without the network module the failure says so, and nothing was asked of the server.
    if (moduleMissing) {
        QVERIFY2(doc->lastError().startsWith(QStringLiteral("无法加载网络组件：")), qPrintable(doc->lastError()));
        QVERIFY(server.lastRequest.isEmpty());
    }
}

void TestFVDocModel::docSelection_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");   // empty: the open fails
    // Four selections for each kind, so a local path and an address must treat the query alike.
    for (bool remote : {false, true}) {
        const QByteArray kind = remote ? "remote, " : "local, ";
        QTest::newRow(kind + "plain") << remote << "" << "甲";
        // Without docVersion the version marked current is opened, which is version 2 for this
        // document.
        QTest::newRow(kind + "second document") << remote << "docIndex=1" << "乙二";
        QTest::newRow(kind + "second document, version 1") << remote << "docIndex=1&docVersion=1" << "乙一";
        // The items stand in the other order than in the row above, as their order must not
        // matter.
        QTest::newRow(kind + "first document, version 2") << remote << "docVersion=2&docIndex=0" << "甲二";
    }
    QTest::newRow("local, other items kept") << false << "docIndex=1&docVersion=1&x=%23y" << "乙一";
    QTest::newRow("local, no such document") << false << "docIndex=5" << "";
}

void TestFVDocModel::docSelection()
{
    QFETCH(bool, remote);
    QFETCH(QString, query);
    QFETCH(QString, text);
    LoopbackServer server;
    // Set in local rows as well, because the local file is written from the same bytes.
    server.body = twoDocuments();
    // A '#' in a local name belongs to the path.
    const QString file = writeFile(QDir(m_dir).filePath(QStringLiteral("多文档 #%1.ofd").arg(++m_n)), server.body);
    const QString base = remote ? server.url(QStringLiteral("/files/multi.ofd")) : file;
    const QString name = query.isEmpty() ? base : base + QLatin1Char('?') + query;
    int st = 6;
    FVDocument* doc = FVDocManager::instance()->open(name, st);
    // A local file with an unknown document index fails inside open() itself, with a null result
    // and a status other than 0.
    if (text.isEmpty()) {
        QVERIFY(!doc);
        QVERIFY(st != 0);
        return;
    }
    QVERIFY(doc);
    QCOMPARE(st, 0);
    QCOMPARE(doc->fileName(), name);
    // A remote document has its pages only after the download, so the text below must wait for it.
    if (remote)
        QTRY_VERIFY(doc->isDownloadCloudFileFinished());
    QCOMPARE(pageText(doc, 1), text);
    QCOMPARE(FVDocManager::instance()->getDoc(name), doc);
    if (!remote) {
        // Saving writes the file itself, never a name with the query items.
        doc->changeDocStatus(true);
        QVERIFY(doc->save());
        for (const QString& f : QDir(m_dir).entryList(QDir::Files))
            QVERIFY2(!f.contains(QLatin1Char('?')), qPrintable(f));
        auto again = fixdoc::Document::open(file);
        QVERIFY(again);
        // Saving while one document of the file is selected must keep both of them.
        QCOMPARE(again->docBodyCount(), 2);
    }
}

void TestFVDocModel::signTime_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("iso") << "2024-01-02T03:04:05" << "2024-01-02 03:04:05";
    QTest::newRow("display") << "2024-01-02 03:04:05" << "2024-01-02 03:04:05";
    // Zoned times are shown in local time.
    const QString local = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QTest::newRow("generalized") << "20240102030405Z" << local;
    QTest::newRow("iso utc") << "2024-01-02T03:04:05Z" << local;
    QTest::newRow("display utc") << "2024-01-02 03:04:05Z" << local;
    // 11:04:05 at +08:00 is 03:04:05 UTC, the same instant as in the rows ending in Z. The PDF
    // offset row says the same with its 08'00' notation.
    QTest::newRow("offset") << "2024-01-02T11:04:05+08:00" << local;
    QTest::newRow("pdf utc") << "D:20240102030405Z" << local;
    QTest::newRow("pdf offset") << "D:20240102110405+08'00'" << local;
    // With no zone given there is nothing to convert: the digits stay and only the layout changes.
    QTest::newRow("pdf without zone") << "D:20240102030405" << "2024-01-02 03:04:05";
    // Text that is not a time is shown as it is stored, not replaced by an empty string.
    QTest::newRow("unparsable") << "昨天" << "昨天";
}

void TestFVDocModel::signTime()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(formatSignTime(stored), shown);
}

// Creates the application object that the event loop, fonts and painting rely on. The .moc include
// after it is needed because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestFVDocModel)
#include "tst_fvdocmodel.moc"
