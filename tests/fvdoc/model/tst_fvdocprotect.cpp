// The document model together with its managers: an encrypted document opens only once
// unlocked and is never saved in the clear; watermarks kept in memory show on renders and prints;
// text follows page changes.
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocTextManager.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "ofdbuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each page holds four characters, and the delta `g 3 5` repeats an advance of 5 three times, once
// for each gap between them. The second character differs, 一 on the first page and 二 on the
// second, so a test can tell from the text which page it is looking at.
QByteArray twoPages()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">第一页甲</ofd:TextCode></ofd:TextObject>"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"20\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">第二页乙</ofd:TextCode></ofd:TextObject>"));
    return b.build();
}

// The file is closed when `f` goes out of scope, so the bytes are on disk before the caller opens
// the path. If the file can't be created the path is returned all the same, and the caller's own
// open has to fail.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// A file that can't be opened gives an empty array. A check that something is absent would pass on
// it, so pair such a check with a positive one on the same bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Follows `next` to the end of the chain; a null chain gives an empty string. Each code is a full
// UCS-4 value, so a character beyond the BMP becomes a surrogate pair.
QString chainText(const FVTextInfo* c)
{
    QString s;
    for (; c; c = c->next)
        s += QString::fromUcs4(&c->charCode, 1);
    return s;
}

// Returns -1 when the sizes differ, so a test asking for more than 50 changed pixels also fails if
// the image merely came out at another size.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

class TestFVDocProtect : public QObject
{
    Q_OBJECT
private slots:
    void encryptedDocumentOpensUnlockedAndSavesProtected();
    void encryptionFoundFromTheDirectory_data();
    void encryptionFoundFromTheDirectory();
    void memoryWatermarksShowOnRenderAndPrint();
    void textFollowsPageChanges();
};

void TestFVDocProtect::encryptedDocumentOpensUnlockedAndSavesProtected()
{
    QTemporaryDir dir;
    const QString path = write(dir, "保密.ofd", twoPages());
    const QString user = FVDocEncryptManager::userName();
    FVDocManager* mgr = FVDocManager::instance();
    {
        // This `status` and `doc` live only in the inner block; the outer pair below belongs to
        // the second opening.
        int status = -1;
        FVDocument* doc = mgr->open(path, status);
        QVERIFY(doc);
        QCOMPARE(status, 0);
        // No save follows. The check after `close` finds the file encrypted on disk, so encrypting
        // and closing must be enough to replace the plain one.
        QVERIFY(doc->getEncryptManager()->encryptByPassword(user, "pw-1"));
        mgr->close(path);
    }
    QVERIFY(FVDocEncryptManager::isEncryptedFile(path));

    int status = -1;
    FVDocument* doc = mgr->open(path, status);
    QVERIFY(doc);
    // Status 5 comes with a document that is not null but has no engine yet. The object exists so
    // that its encryption manager can be asked to unlock it.
    QCOMPARE(status, 5);
    QVERIFY(!doc->engine());
    FVDocEncryptManager* enc = doc->getEncryptManager();
    QVERIFY2(enc, "a locked document has its encryption manager");
    // A refused password returns 0 and must not use up the manager: the right one is tried on the
    // same object next and returns 1.
    QCOMPARE(enc->unlockByPassword(user, "wrong"), 0);
    QCOMPARE(enc->unlockByPassword(user, "pw-1"), 1);
    // Unlocking alone loads no pages. The same document has to be opened again afterwards, and
    // only then is there a page count to ask for.
    QVERIFY(doc->openLocalFile(path));
    QCOMPARE(doc->getPageCount(), 2);
    QCOMPARE(doc->fileName(), QFileInfo(path).absoluteFilePath());

    // A change saved to the protected file stays protected.
    doc->setDocProperty("Title", QStringLiteral("机密标题"), -1);
    QVERIFY(doc->save());
    const QByteArray onDisk = readAll(path);
    QVERIFY(FVDocEncryptManager::isEncryptedData(onDisk));
    // A zip stores its entry names uncompressed, so in a plain package `OFD.xml` can be read
    // straight from the bytes.
    QVERIFY(!onDisk.contains("OFD.xml"));
    QVERIFY(!onDisk.contains(QStringLiteral("机密标题").toUtf8()));
    mgr->close(path);

    // Closing must forget the unlocking as well, so this opening starts locked again and needs the
    // password before the saved title can be read back.
    doc = mgr->open(path, status);
    QVERIFY(doc);
    QCOMPARE(status, 5);
    QCOMPARE(doc->getEncryptManager()->unlockByPassword(user, "pw-1"), 1);
    QVERIFY(doc->openLocalFile(path));
    QCOMPARE(doc->getDocProperty("Title", -1, true).toString(), QStringLiteral("机密标题"));
    mgr->close(path);
}

// Whether a package is protected is read from its zip directory, wherever that sits.
void TestFVDocProtect::encryptionFoundFromTheDirectory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("encrypted");
    const QByteArray plain = twoPages();
    // Encrypts bytes directly, with no document or manager open. The user name `admin` is what
    // `protectedFor` must report for these rows.
    const QByteArray locked =
        FVDocEncryptManager::encryptData(plain, FVDocEncryptManager::Password, QStringLiteral("admin"), "pw");
    QVERIFY(locked.startsWith("PK"));
    // The same package with an archive comment after its directory.
    QByteArray commented = locked;
    const QByteArray comment(300, 'c');
    // The last two bytes of a zip without a comment are its comment length, low byte first. For
    // 300, which is 0x012C, they become 0x2C and 0x01. The directory's end record then sits 300
    // bytes further from the end of the file, so it has to be searched for.
    commented[commented.size() - 2] = char(comment.size() & 0xFF);
    commented[commented.size() - 1] = char(comment.size() >> 8);
    commented += comment;
    // Three hundred pages give the package a long directory, which must still be read as that of a
    // plain file.
    OfdBuilder many;
    for (int i = 0; i < 300; ++i)
        many.addPage(QString());
    QTest::newRow("encrypted") << locked << true;
    QTest::newRow("encrypted, commented") << commented << true;
    QTest::newRow("plain") << plain << false;
    QTest::newRow("plain, 300 pages") << many.build() << false;
}

void TestFVDocProtect::encryptionFoundFromTheDirectory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, encrypted);
    QTemporaryDir dir;
    const QString path = write(dir, "包.ofd", bytes);
    QCOMPARE(FVDocEncryptManager::isEncryptedFile(path), encrypted);
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    // The static check on the path and the status from opening must agree for each row.
    QCOMPARE(status, encrypted ? 5 : 0);
    QCOMPARE(doc->getEncryptManager()->protectedFor(), encrypted ? QStringLiteral("admin") : QString());
    if (encrypted) {
        QCOMPARE(doc->getEncryptManager()->unlockByPassword(QStringLiteral("admin"), "pw"), 1);
        QVERIFY(doc->openLocalFile(path));
        QCOMPARE(doc->getPageCount(), 2);
    }
    // The manager instance outlives this row, so the document is closed before its temporary
    // directory is removed.
    FVDocManager::instance()->close(path);
}

void TestFVDocProtect::memoryWatermarksShowOnRenderAndPrint()
{
    QTemporaryDir dir;
    const QString path = write(dir, "wm.ofd", twoPages());
    FVDocument doc;
    QVERIFY(doc.loadFile(path));
    // Both baselines are taken before any watermark exists. The returned images belong to the
    // caller, hence the smart pointers.
    std::unique_ptr<QImage> plainThumb(doc.getThumbnail(1, 0.5f));
    stPrintParam pr;
    pr.pageRect = QRectF(QPointF(0, 0), doc.getPageSize(1));
    pr.scale = 0.5f;
    pr.flags = PRINT_BODY | PRINT_ANNOT | PRINT_SEAL;
    std::unique_ptr<QImage> plainPrint(doc.printPage(1, pr));
    QVERIFY(plainThumb && plainPrint);

    stWatermarkParam p;
    p.text = QStringLiteral("内部资料");
    // Large, opaque and upright text changes far more than the 50 pixels the comparisons ask for,
    // even at half scale.
    p.size = 40;
    p.opacity = 1.0f;
    p.angle = 0;
    p.pages = QStringLiteral("all");
    QVERIFY(doc.getWatermarkManager()->addWatermark(p, 1)); // shown on screen
    std::unique_ptr<QImage> shown(doc.getThumbnail(1, 0.5f));
    std::unique_ptr<QImage> printedBefore(doc.printPage(1, pr));
    QVERIFY(differingPixels(*shown, *plainThumb) > 50);

    // The same text is added again with 2 as its second argument, and the print is compared with
    // the one made before either watermark.
    QVERIFY(doc.getWatermarkManager()->addWatermark(p, 2)); // printed
    std::unique_ptr<QImage> printed(doc.printPage(1, pr));
    QVERIFY(differingPixels(*printed, *plainPrint) > 50);
    // The document itself is unchanged by either.
    QVERIFY(!doc.isDocModifyed());
    Q_UNUSED(printedBefore)
}

void TestFVDocProtect::textFollowsPageChanges()
{
    QTemporaryDir dir;
    const QString path = write(dir, "text.ofd", twoPages());
    FVDocument doc;
    QVERIFY(doc.loadFile(path));
    FVDocTextManager* text = doc.getTextManager();
    QVERIFY(text);
    // The manager caches each page's characters; the cache must follow the pages.
    QVERIFY(chainText(text->getPageText(1)).contains(QStringLiteral("第一页")));
    // Both pages are read before anything moves, so the cache is filled and a stale entry would
    // show up below.
    QVERIFY(chainText(text->getPageText(2)).contains(QStringLiteral("第二页")));
    // Page one goes to position 2, leaving the order 二, 一. Deleting page 1 then removes 二, and 一
    // is back at position 1. The `text` pointer is kept throughout, so it must survive both
    // changes.
    QVERIFY(doc.movePage(1, 2));
    QVERIFY(chainText(text->getPageText(1)).contains(QStringLiteral("第二页")));
    QVERIFY(doc.deletePage(1));
    QCOMPARE(doc.getPageCount(), 1);
    QVERIFY(chainText(text->getPageText(1)).contains(QStringLiteral("第一页")));
}

QTEST_MAIN(TestFVDocProtect)
#include "tst_fvdocprotect.moc"
