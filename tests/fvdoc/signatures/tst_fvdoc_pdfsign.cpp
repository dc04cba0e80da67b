// Seals placed on a PDF through the signature manager: a signature field showing the seal and
// a detached CMS over the file, checked here, by poppler's pdfsig, and after the file changed.
#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "OESFunctionTable.h"
#include "OESRecords.h"
#include "OESSealStore.h"
#include "OESUtil.h"
#include "fvdocopen.h"
#include "filebytes.h"
#include "pdfsig.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QString pdfsig(const QString& path) { return fvPdfsig(path); }

// The first seal with this name wins. An unknown name gives an empty id, which the demo test
// checks for before it signs.
QString sealIdNamed(const QString& name)
{
    for (const OES::SealEntry& e : OES::SealStore::listSeals())
        if (e.name == name)
            return e.id;
    return QString();
}

} // namespace

class TestPdfSign : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;

    QString copy(const QString& sample)
    {
        // The counter keeps copies of one sample apart, as in `1-outline__Page6.pdf` and
        // `2-outline__Page6.pdf`, since the tests sign and damage their copy and must leave the
        // sample as it is.
        return fvCopySample(sample, m_dir.filePath(QStringLiteral("%1-%2").arg(++m_n).arg(sample.section('/', -1))));
    }

    // Places seal `sealId` on `page` the way the page view's click does, and saves.
    static bool placeSeal(const QString& path, const QString& sealId, int page, const QPointF& at)
    {
        auto doc = fvOpenDocument(path);
        // The seal belongs to this function from here on and is released below with `freeSeal`,
        // after the save, so that it is still there while the signature is made.
        stSeal* seal = OES::SealStore::getSeal(sealId);
        if (!seal)
            return false;
        stNormalSignature r;
        r.funcTable = FVOES_functionTable();
        OES::fillFromSeal(&r, seal);
        // The spy has to be connected before the call that emits the signal, or it would count
        // nothing.
        QSignalSpy added(doc->getSignatureManager(), &FVDocSignatureManager::addSignatureSuccess);
        // The chain stops at the first failure: nothing is saved unless the signature was added
        // and marked the document as modified. The signal must have come exactly once by the time
        // the save is done.
        const bool ok = doc->getSignatureManager()->addSignature(page, at, &r, false) && doc->isDocModifyed()
                        && doc->save() && added.count() == 1;
        OES::freeSeal(seal);
        return ok;
    }

    // The verdicts of every signature in `path`, as the batch check gives them.
    static QList<int> verdicts(const QString& path)
    {
        // Opens the file afresh, so the verdicts come from what is on disk and not from the state
        // of the document that signed it.
        auto doc = fvOpenDocument(path);
        QVector<stOESinterface*> components{new stOESinterface};
        components[0]->funcTable = FVOES_functionTable();
        // The batch check fills this with heap records that belong to the caller; each is deleted
        // once its verdict is copied. The component made above is released here too.
        QVector<stVerifySignData*> results;
        doc->getSignatureManager()->batchVerifySigns(QString(), components, results);
        QList<int> r;
        for (stVerifySignData* d : results) {
            r << d->result;
            delete d;
        }
        qDeleteAll(components);
        return r;
    }

private slots:
    // Qt Test runs this once before the first test function, so code that reads the variable later
    // finds the temporary directory.
    void initTestCase() { qputenv("FV_DATA_DIR", m_dir.path().toUtf8()); }

    void demoSealSignsAndVerifies()
    {
        FV_REQUIRE_SAMPLES();
        const QString path = copy(QStringLiteral("pdf/outline__Page6.pdf"));
        const QByteArray before = fvReadBytes(path);
        const QString demo = sealIdNamed(QStringLiteral("测试印章"));
        QVERIFY(!demo.isEmpty());
        QVERIFY(placeSeal(path, demo, 3, QPointF(200, 300)));
        const QByteArray signedFile = fvReadBytes(path);
        // Signing may only append to the file: the original bytes stay in front, as in an
        // incremental PDF update.
        QVERIFY(signedFile.startsWith(before));
        QCOMPARE(verdicts(path), QList<int>{FVSignValid});
        {
            auto doc = fvOpenDocument(path);
            QCOMPARE(doc->engine()->signatures().size(), 1);
            QCOMPARE(doc->engine()->signatures().first().stamps.first().page, 3);
            // The probe lies 10 units from the placed point (200, 300) on both axes and must fall
            // inside the stamp. The revoking test clicks at the same spot.
            QVERIFY(doc->engine()->signatures().first().stamps.first().boundary.contains(QPointF(210, 310)));
            QVERIFY(!doc->engine()->sealImage(0).isNull());
            // Opening a document judges nothing; the state stays unknown until a verification is
            // run.
            QCOMPARE(doc->getSignatureManager()->getSignInfo(0).verifyState, int(FVSignUnknown));
        }
        const QString sig = pdfsig(path);
        // An empty report skips the tool's checks and leaves the rest of the test in force.
        if (!sig.isEmpty()) {
            QVERIFY2(sig.contains(QStringLiteral("Signature #1")) && !sig.contains(QStringLiteral("Signature #2")),
                     qPrintable(sig));
            QVERIFY2(sig.contains(QStringLiteral("测试印章")), qPrintable(sig));
            QVERIFY2(sig.contains(QStringLiteral("Total document signed")), qPrintable(sig));
        }

        // A byte changed inside the signed range breaks it.
        const QString broken = m_dir.filePath(QStringLiteral("broken.pdf"));
        QByteArray changed = signedFile;
        // Turning `/Title` into `/title` changes one byte and no length, so the offsets in the
        // file still hold and only the digest can notice. `signedFile` keeps its own bytes and is
        // needed again below.
        const int at = changed.indexOf("/Title");
        QVERIFY(at > 0);
        changed[at + 1] = 't';
        QVERIFY(fvWriteBytes(broken, changed));
        QCOMPARE(verdicts(broken), QList<int>{FVSignInvalid});

        // An annotation saved after signing leaves the signed revision valid, the rest unjudged.
        {
            auto doc = fvOpenDocument(path);
            QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
            QVERIFY(doc->save());
        }
        // The annotation is appended behind the signed bytes, so the signature still matches its
        // range but no longer reaches the end of the file. That is why the verdict is unknown and
        // not invalid.
        QVERIFY(fvReadBytes(path).startsWith(signedFile));
        QCOMPARE(verdicts(path), QList<int>{FVSignUnknown});
        const QString later = pdfsig(path);
        if (!later.isEmpty())
            QVERIFY2(!later.contains(QStringLiteral("Total document signed")), qPrintable(later));

        // A second seal: both are listed and the second covers the whole file.
        QVERIFY(placeSeal(path, demo, 1, QPointF(100, 100)));
        // The first signature's range ends before the later updates, the second's takes them in.
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(verdicts(path), (QList<int>{FVSignUnknown, FVSignValid}));
        const QString two = pdfsig(path);
        if (!two.isEmpty())
            QVERIFY2(two.contains(QStringLiteral("Signature #2")), qPrintable(two));
    }

    // A P-256 seal's signature is one that a standard tool checks.
    void p256SealCheckedByPdfsig()
    {
        FV_REQUIRE_SAMPLES();
        // Here the tool's judgement is the point of the test, so without it the test is skipped,
        // not shortened.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfsig")).isEmpty())
            QSKIP("pdfsig is not installed");
        QImage picture(200, 200, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so the picture is no longer
        // being painted on when it is saved.
        QPainter(&picture).fillRect(QRect(20, 20, 160, 160), Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        picture.save(&buf, "PNG");
        QString id;
        // Returns 0 on success and hands back the new seal's id, by which `placeSeal` looks it up.
        QCOMPARE(OES::SealStore::createSeal(QStringLiteral("国标测试章"), png, 30, 30, &id, 1,
                                            OES::SealStore::KeyKind::P256),
                 0);
        const QString path = copy(QStringLiteral("pdf/outline__Page6.pdf"));
        QVERIFY(placeSeal(path, id, 2, QPointF(150, 150)));
        QCOMPARE(verdicts(path), QList<int>{FVSignValid});
        const QString sig = pdfsig(path);
        // The demo seal's test asks the tool about listing, name and coverage only; this one needs
        // the signature value itself confirmed.
        QVERIFY2(sig.contains(QStringLiteral("Signature is Valid.")), qPrintable(sig));
        QVERIFY2(sig.contains(QStringLiteral("Total document signed")), qPrintable(sig));
        QByteArray changed = fvReadBytes(path);
        changed[changed.indexOf("/Title") + 1] = 't';
        const QString broken = m_dir.filePath(QStringLiteral("broken-p256.pdf"));
        QVERIFY(fvWriteBytes(broken, changed));
        QVERIFY2(pdfsig(broken).contains(QStringLiteral("Digest Mismatch.")), qPrintable(pdfsig(broken)));
    }

    // Revoking removes the field in an update; nothing is listed after saving and reopening.
    void revokeRemovesTheField()
    {
        FV_REQUIRE_SAMPLES();
        const QString path = copy(QStringLiteral("pdf/outline__Page6.pdf"));
        QVERIFY(placeSeal(path, sealIdNamed(QStringLiteral("测试印章")), 3, QPointF(200, 300)));
        const QByteArray signedFile = fvReadBytes(path);
        {
            auto doc = fvOpenDocument(path);
            // The answer is the reason for a refusal, so an empty string means the signature was
            // removed. The removal reaches the file only with the save.
            const QString why = doc->getSignatureManager()->deleteSignAt(3, QPoint(210, 310), nullptr);
            QCOMPARE(why, QString());
            QVERIFY(doc->save());
        }
        // Revoking is appended as well: the signed bytes are still in the file, and only the
        // newest revision stops listing the signature.
        QVERIFY(fvReadBytes(path).startsWith(signedFile));
        auto doc = fvOpenDocument(path);
        QCOMPARE(doc->engine()->signatures().size(), 0);
        QCOMPARE(verdicts(path), QList<int>());
        const QString sig = pdfsig(path);
        if (!sig.isEmpty())
            QVERIFY2(!sig.contains(QStringLiteral("Signature #1")), qPrintable(sig));
    }
};

QTEST_MAIN(TestPdfSign)
#include "tst_fvdoc_pdfsign.moc"
