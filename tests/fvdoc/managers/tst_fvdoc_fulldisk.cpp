// Every road that saves a file, on a full disk: each reports the failure with the system's
// reason (in its error or in the log) and the file it would replace is left byte for byte.
#include "FVDocAttachedManager.h"
#include "FVDocComplianceCheck_Ofd.h"
#include "FVDocCustomTagManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "Log.h"
#include "fulldisk.h"
#include "ofdbuilder.h"

#include <fixdoc/fixdocument.h>

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Past this many bytes every file write fails, whatever the document's size.
constexpr qint64 Limit = 64;
// The system's text for EFBIG, the error of a write that goes past the allowed file size. It is
// what must turn up in the error or the log.
const QString Reason = QStringLiteral("File too large");
// 35 bytes three times, 105 in all, which is more than Limit. A save that overwrote the target
// directly could not leave this content behind, even in length.
const QByteArray Original = QByteArray("the file as it was before the save\n").repeated(3);

// The fixed seed gives the same bytes on each run. Random bytes hardly compress, so an attachment
// made from them stays large inside the zipped package.
QByteArray noise(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& c : b)
        c = char(gen.generate() & 0xff);
    return b;
}

// Returns nothing when the file cannot be opened. As Original is not empty, a target that has
// vanished fails the comparison too.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check returns from this helper alone: the test is marked as failed, but the caller goes
// on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Builds a one-page document with a line of text and a custom tag. The parts depend on each other:
// the text uses font 3, the document names CustomTags.xml, and that names Tag_0.xml, so the tag
// export has something to write.
QByteArray smallDocument()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">合同编号</ofd:TextCode></ofd:TextObject>"));
    b.addDocumentXml(QStringLiteral("<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"));
    b.setEntry(QStringLiteral("Doc_0/Tags/CustomTags.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
               "<ofd:CustomTag NameSpace=\"urn:test\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>");
    b.setEntry(QStringLiteral("Doc_0/Tags/Tag_0.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Contract><Number/></Contract>");
    return b.build();
}

// Opens a document model on `path`; the test fails (and returns null) when it does not open.
std::unique_ptr<FVDocument> openModel(const QString& path)
{
    std::unique_ptr<FVDocument> d(new FVDocument);
    QString err;
    if (!d->loadFile(path, &err)) {
        qWarning() << "load" << path << err;
        return nullptr;
    }
    return d;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

private:
    // Holds the sources, working copies and targets, and is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_source[2]; // a small and a large document, each with one attachment
    QString m_image[2];

    // Runs `save` on a full disk and checks the failure, its reason and the untouched `target`.
    void expectRefused(const QString& target, const std::function<bool(QString*)>& save)
    {
        // The log is captured while the save runs, and its lines are appended to the error text. A
        // save that reports its reason in either place thus passes the same check.
        const FullDiskResult r = saveOnFullDisk(Limit, [&](QString* err) {
            QStringList logged;
            Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& t) { logged << t; });
            const bool ok = save(err);
            *err += QLatin1Char('\n') + logged.join(QLatin1Char('\n'));
            return ok;
        });
        // Comes first, because a save that never ran would also look like a refused one.
        QVERIFY(r.ran);
        QVERIFY2(!r.ok, qPrintable(target + QLatin1String(": the save reported success on a full disk")));
        QVERIFY2(r.error.contains(Reason), qPrintable(target + QLatin1String(": ") + r.error));
        QCOMPARE(readAll(target), Original);
        // Looks for leftovers beside the target: names with a dash somewhere after a dot. The
        // working copies, such as work-0.ofd, have their dash before the dot and are not matched.
        const QStringList left = QDir(QFileInfo(target).absolutePath()).entryList({QStringLiteral("*.*-*")}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // Writes Original anew on each call, so a road does not inherit what an earlier one did to a
    // file of the same name.
    QString target(const QString& name)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        const QString path = m_dir.filePath(QStringLiteral("out/") + name);
        writeAll(path, Original);
        return path;
    }

    // Gives a fresh copy on each call, as the roads overwrite it. The old file has to go first,
    // since QFile::copy does not replace an existing one, and the owner needs write access for
    // writeAll.
    QString copyOfSource(int large)
    {
        const QString path = m_dir.filePath(QStringLiteral("work-%1.ofd").arg(large));
        QFile::remove(path);
        QFile::copy(m_source[large], path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int large = 0; large < 2; ++large) {
            auto doc = fixdoc::Document::openData(smallDocument(), QStringLiteral("a.ofd"));
            QVERIFY(doc);
            // The small attachment is 330 bytes of repeated text, the large one 200000 bytes of
            // noise.
            QVERIFY(doc->addAttachment(QStringLiteral("data.bin"), large ? noise(200000) : QByteArray("small body ").repeated(30),
                                       QStringLiteral("bin")));
            m_source[large] = m_dir.filePath(large ? QStringLiteral("large.ofd") : QStringLiteral("small.ofd"));
            QString err;
            QVERIFY2(doc->saveAs(m_source[large], &err), qPrintable(err));
            // RGB32 takes four bytes per pixel, so the images hold 256 and 640000 bytes of noise
            // before PNG compression.
            QImage img(large ? 400 : 8, large ? 400 : 8, QImage::Format_RGB32);
            const QByteArray px = noise(int(img.sizeInBytes()));
            memcpy(img.bits(), px.constData(), size_t(px.size()));
            m_image[large] = m_dir.filePath(QStringLiteral("img%1.png").arg(large));
            QVERIFY(img.save(m_image[large]));
        }
        // Proves that the two sources lie on either side of 16 KiB. With buffered output a small
        // file may not meet the error until it is flushed, while a large one can meet it in the
        // middle of writing.
        QVERIFY(QFileInfo(m_source[0]).size() < 16 * 1024);
        QVERIFY(QFileInfo(m_source[1]).size() > 16 * 1024);
    }

    void roads_data()
    {
        QTest::addColumn<int>("large");
        QTest::newRow("small") << 0;
        QTest::newRow("large") << 1;
    }

    // Takes one source size through the saving roads in turn. A failed check inside expectRefused
    // ends that call but not this function, so the remaining roads still run; a document that
    // fails to open ends it.
    void roads()
    {
        QFETCH(int, large);

        // The engine's own save.
        {
            auto doc = fixdoc::Document::open(m_source[large]);
            QVERIFY(doc);
            const QString out = target(QStringLiteral("engine.ofd"));
            expectRefused(out, [&](QString* err) { return doc->saveAs(out, err); });
        }
        // The document model: save in place and save as.
        {
            const QString path = copyOfSource(large);
            auto doc = openModel(path);
            QVERIFY(doc);
            writeAll(path, Original); // what is on disk now must survive the failed save
            expectRefused(path, [&](QString* err) {
                const bool ok = doc->save();
                *err = doc->lastError();
                return ok;
            });
            const QString out = target(QStringLiteral("saveas.ofd"));
            expectRefused(out, [&](QString* err) {
                const bool ok = doc->saveAs(out);
                *err = doc->lastError();
                return ok;
            });
        }
        // Encrypting writes the file; a protected document saves encrypted again.
        {
            const QString path = copyOfSource(large);
            auto doc = openModel(path);
            QVERIFY(doc);
            const QString user = FVDocEncryptManager::userName();
            writeAll(path, Original);
            // encryptByPassword returns just a bool, so the reason has to come from the captured
            // log.
            expectRefused(path, [&](QString*) { return doc->getEncryptManager()->encryptByPassword(user, "pw"); });
            // With room on the disk the same call succeeds and leaves the document protected. It
            // has also written the file, so Original must be put back before the next refusal is
            // checked.
            QVERIFY(doc->getEncryptManager()->encryptByPassword(user, "pw"));
            writeAll(path, Original);
            expectRefused(path, [&](QString* err) {
                const bool ok = doc->save();
                *err = doc->lastError();
                return ok;
            });
        }
        // The attachment, the custom tags and the compliance checker's package.
        {
            auto doc = openModel(copyOfSource(large));
            QVERIFY(doc);
            // Makes sure that index 0, used below, refers to an attachment.
            QCOMPARE(doc->getAttachedManager()->attachmentCount(), 1);
            const QString att = target(QStringLiteral("attachment.bin"));
            expectRefused(att, [&](QString*) {
                doc->getAttachedManager()->saveAttachment(0, att);
                return false; // void: the log must carry the reason
            });
            const QString tags = target(QStringLiteral("tags.xml"));
            expectRefused(tags, [&](QString*) {
                doc->getCustomTagManager()->exportCustomTag(tags);
                return false;
            });
            FVDocComplianceCheck_Ofd check;
            // Opens the source directly, with no working copy, because the package is saved to
            // another path.
            QVERIFY(check.openDoc(m_source[large]));
            const QString checked = target(QStringLiteral("checked.ofd"));
            expectRefused(checked, [&](QString*) { return check.saveAs(checked); });
        }
        // The document manager's outputs.
        for (const char* suffix : {"pdf", "png", "ofd"}) {
            const QString out = target(QStringLiteral("converted.") + QLatin1String(suffix));
            expectRefused(out, [&](QString*) {
                // documentConvert reports success with 0, whereas docConvertFromMutilFile below
                // does so with 1. Each comparison turns this into the bool that expectRefused
                // needs.
                return FVDocManager::documentConvert(m_source[large], out, "ofd", QLatin1String(suffix), 1, "1") == 0;
            });
        }
        for (const char* suffix : {"pdf", "ofd"}) {
            const QString out = target(QStringLiteral("images.") + QLatin1String(suffix));
            const QString room = m_dir.filePath(QStringLiteral("room.") + QLatin1String(suffix));
            // Writes to a path of its own, so that the target of the refused save still holds
            // Original.
            QCOMPARE(FVDocManager::docConvertFromMutilFile(room, QString(), {m_image[large]}), 1); // with room it works
            expectRefused(out, [&](QString*) {
                return FVDocManager::docConvertFromMutilFile(out, QString(), {m_image[large]}) == 1;
            });
        }
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fvdoc_fulldisk.moc"
