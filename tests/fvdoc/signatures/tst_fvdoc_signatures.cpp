// Verifying signatures other producers make: both seal-signature layouts and PKCS#7
// digital signatures, made here with OpenSSL, judged through the signature manager and
// through the engine's C interface; the real sample; and the suite's own signatures
// judged by a checker that uses OpenSSL alone.
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVSignVerifyResultDlg.h"
#include "OESFunctionTable.h"
#include "OESSealStore.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"
#include "samples.h"
#include "sealfixture.h"
#include "vdx.h"

#include <fixdoc/fixdocument.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// Entry name of the first page inside the package, without a leading slash. The messages write the
// same path with one, so the tests put it in front.
const char kPage[] = "Doc_0/Pages/Page_0/Content.xml";

// The first page's path data, `M 0 0 L 50 50`, is what the tests edit to stand for a changed
// document, so keep both halves of it findable if this page is altered.
QByteArray document()
{
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"5\" Boundary=\"10 10 50 50\">"
                             "<ofd:AbbreviatedData>M 0 0 L 50 50</ofd:AbbreviatedData></ofd:PathObject>"));
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"6\" Boundary=\"10 10 50 50\">"
                             "<ofd:AbbreviatedData>M 0 50 L 50 0</ofd:AbbreviatedData></ofd:PathObject>"));
    return b.build();
}

// Unpacks the package, lets `edit` work on a copy of one entry and packs everything again. A name
// that isn't there would give `edit` an empty array and then be added as a new entry, so the name
// must exist, above all for edits that index the last byte.
QByteArray changeEntry(const QByteArray& ofd, const QString& name, const std::function<void(QByteArray&)>& edit)
{
    QMap<QString, QByteArray> e = SealFixture::unzip(ofd);
    QByteArray data = e.value(name);
    edit(data);
    e.insert(name, data);
    return SealFixture::zip(e);
}

// The C road: code of vdx_verify and its message for the signature at `index`.
struct VdxResult { int code = -1; QString message; int count = 0; };
// Runs one signature through the C interface from bytes in memory. The defaults tell how far it
// got: count 0 means the document didn't open, and code -1 beside a count above 0 means there is
// no signature at that index.
VdxResult viaVdx(const QByteArray& ofd, int index)
{
    VdxResult r;
    vdx_document_s* doc = nullptr;
    if (vdx_document_url_init(&doc) != 0)
        return r;
    // The order matters: the data is handed over, the document opened, and the download declared
    // finished. Each call returns 0 on success, and the first failure stops the chain.
    if (vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>(ofd.constData()), ofd.size()) == 0
        && vdx_document_url_open(doc, "signed.ofd") == 0 && vdx_document_url_download_finished(doc) == 0) {
        r.count = vdx_count_signs(doc);
        if (vdx_sign_s* sign = vdx_get_sign_by_index(doc, index)) {
            r.code = vdx_verify(doc, FVOES_functionTable(), sign, 0);
            // The text belongs to the caller and goes back through `vdx_free`, once it has been
            // copied into the string.
            char* text = vdx_get_error_msg(doc, r.code);
            r.message = QString::fromUtf8(text);
            vdx_free(text);
        }
    }
    // Reached whether or not the document opened, since the handle exists as soon as the init call
    // has succeeded.
    vdx_close_document(doc);
    return r;
}

// Translates a verdict of the manager into the code `vdx_verify` must give for it, so one expected
// state serves both roads. An invalid signature has no case of its own and falls through to 5.
int vdxCodeOf(int state)
{
    switch (state) {
    case FVSignValid: return 0;
    case FVSignModified: return 4;
    case FVSignUnverifiable: return 8;
    }
    return 5;
}

} // namespace

class TestSignatures : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_n = 0;
    // One set of keys and certificates serves the whole run; it is made in `initTestCase`, after
    // the data directory is set.
    std::unique_ptr<SealFixture> m_pki;

    // Each call writes a new file, `doc1.ofd`, `doc2.ofd` and so on, so a damaged variant never
    // replaces the file another document was opened from.
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.ofd").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    std::unique_ptr<FVDocument> open(const QString& path) { return fvOpenDocument(path); }
    static QString samplePath() { return fvSample(QStringLiteral("ofd/converter__h.ofd")); }

private slots:
    void initTestCase()
    {
        qputenv("FV_DATA_DIR", m_dir.path().toUtf8());
        m_pki.reset(new SealFixture);
    }

    // Builds a grid in which the seven basic cases are repeated for the four layouts, followed by
    // rows that make sense for some layouts only. `change` names an edit that `verdicts` makes
    // after signing, while `variant` alters how the fixture signs.
    void verdicts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("reason");   // part of the manager's message
        using L = SealFixture::Layout;
        using V = SealFixture::Variant;
        const struct { const char* name; L layout; } layouts[] = {
            {"v4 seal", L::SesV4}, {"v1 seal", L::SesV1},
            {"detached sign", L::CmsDetached}, {"embedded-digest sign", L::CmsEmbeddedDigest}};
        // Shared by the rows where the signature value itself fails: a flipped bit or a
        // certificate that doesn't match the key.
        const QString broken = QStringLiteral("签名值验证失败");
        for (const auto& l : layouts) {
            const QByteArray n(l.name);
            const int lay = int(l.layout);
            // Valid rows leave the reason empty. Any message contains an empty string, so for them
            // it is the separate check for an empty message that counts.
            QTest::newRow(n + ", CA-issued") << lay << int(V::Normal) << "" << int(FVSignValid) << "";
            QTest::newRow(n + ", self-signed") << lay << int(V::SelfSigned) << "" << int(FVSignValid) << "";
            // A changed page leaves the signature value intact and breaks only the digest recorded
            // for that file, hence modified and not invalid. Changing Signature.xml, two rows
            // down, breaks what the value itself covers, and that is invalid.
            QTest::newRow(n + ", page byte changed") << lay << int(V::Normal) << "page" << int(FVSignModified)
                                                     << "文档已被修改";
            QTest::newRow(n + ", signature bit flipped") << lay << int(V::Normal) << "bit" << int(FVSignInvalid)
                                                         << broken;
            QTest::newRow(n + ", Signature.xml changed") << lay << int(V::Normal) << "xml" << int(FVSignInvalid)
                                                         << "文档摘要与签名不符";
            // An algorithm the check can't compute proves nothing either way, so the verdict is
            // unverifiable, with its own reason.
            QTest::newRow(n + ", unknown algorithm") << lay << int(V::UnknownAlgorithm) << ""
                                                     << int(FVSignUnverifiable) << "不支持的算法";
            QTest::newRow(n + ", wrong certificate") << lay << int(V::WrongCertificate) << "" << int(FVSignInvalid)
                                                     << broken;
        }
        // Values written as r || s by other producers, and signed data without attributes.
        for (const auto& l : layouts) {
            // Signed attributes exist only in the two CMS layouts, so the rows without attributes
            // are left out for the seal layouts. That gives three rows for each seal layout and
            // six for each CMS one, 18 in all.
            const bool cms = l.layout == L::CmsDetached || l.layout == L::CmsEmbeddedDigest;
            for (V v : {V::RawSignature, V::RawWithoutAttributes}) {
                if (v == V::RawWithoutAttributes && !cms)
                    continue;
                const QByteArray n = QByteArray(l.name) + (v == V::RawSignature ? ", r||s" : ", r||s without attributes");
                QTest::newRow(n) << int(l.layout) << int(v) << "" << int(FVSignValid) << "";
                // The damaged rows show that accepting r || s values doesn't weaken the check: a
                // changed page and a flipped bit are still told apart.
                QTest::newRow(n + ", page byte changed") << int(l.layout) << int(v) << "page" << int(FVSignModified)
                                                         << "文档已被修改";
                QTest::newRow(n + ", signature bit flipped") << int(l.layout) << int(v) << "bit" << int(FVSignInvalid)
                                                             << broken;
            }
        }
        // Signing times written otherwise than the signed one.
        const QString timeDiffers = QStringLiteral("签章时间与签名不符");
        QTest::newRow("v4 seal, time with milliseconds") << int(L::SesV4) << int(V::TimeWithMilliseconds) << ""
                                                         << int(FVSignValid) << "";
        // A difference of exactly 8 hours is taken as a time zone slip and accepted, while the 5
        // minutes below are not. The tolerance is for that shift and not for any small deviation.
        QTest::newRow("v4 seal, time 8 hours off") << int(L::SesV4) << int(V::TimeZoneSlip) << "" << int(FVSignValid)
                                                   << "";
        // Accepting the shifted time must not end the check early; the changed page still has to
        // be found.
        QTest::newRow("v4 seal, time 8 hours off, page byte changed")
            << int(L::SesV4) << int(V::TimeZoneSlip) << "page" << int(FVSignModified) << "文档已被修改";
        QTest::newRow("v4 seal, time 5 minutes off") << int(L::SesV4) << int(V::TimeOffFiveMinutes) << ""
                                                     << int(FVSignInvalid) << timeDiffers;
        QTest::newRow("v4 seal listing its certificate by digest") << int(L::SesV4) << int(V::CertDigestList) << ""
                                                                   << int(FVSignValid) << "";
        QTest::newRow("v4 seal with time stamp") << int(L::SesV4) << int(V::WithTimeStamp) << "" << int(FVSignValid)
                                                 << "";
        // Here the signature over the document may be fine while the seal inside it is not. The
        // next row is the reverse: a sound seal that doesn't list the signer. Each has its own
        // message, so a user can tell them apart.
        QTest::newRow("v4 seal not signed by its maker") << int(L::SesV4) << int(V::ForgedSeal) << ""
                                                         << int(FVSignInvalid) << "印章签名验证失败";
        QTest::newRow("v4 signer not listed in the seal") << int(L::SesV4) << int(V::CertNotInSeal) << ""
                                                          << int(FVSignInvalid) << "签章证书无效";
        // Without a certificate there is no key to check the value with, so it is unverifiable and
        // not invalid.
        QTest::newRow("bare value without certificate") << int(L::BareSignature) << int(V::Normal) << ""
                                                        << int(FVSignUnverifiable) << "不含签名者证书";
        QTest::newRow("unreadable value") << int(L::SesV4) << int(V::Normal) << "garbage" << int(FVSignUnverifiable)
                                          << "签名数据格式错误";
    }

    // Each fixture × both roads (the manager and vdx_verify) gives the same verdict.
    void verdicts()
    {
        QFETCH(int, layout);
        QFETCH(int, variant);
        QFETCH(QString, change);
        QFETCH(int, state);
        QFETCH(QString, reason);
        // The document is signed first and damaged afterwards, so the edits below hit a package
        // whose signature was good.
        QByteArray ofd = m_pki->sign(document(), SealFixture::Layout(layout), SealFixture::Variant(variant));
        // The fixture's first signature lies in `Sign_0`; with one signature per row this is the
        // value being judged.
        const QString value = QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat");
        // One digit changes and the length stays. The page's boundary, `10 10 50 50`, isn't
        // touched, because the search text includes the `L`.
        if (change == QLatin1String("page"))
            ofd = changeEntry(ofd, kPage, [](QByteArray& d) { d.replace("L 50 50", "L 50 51"); });
        else if (change == QLatin1String("bit"))
            ofd = changeEntry(ofd, value, [](QByteArray& d) { d[d.size() - 1] = char(d[d.size() - 1] ^ 1); });
        else if (change == QLatin1String("xml"))
            ofd = changeEntry(ofd, QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml"),
                              [](QByteArray& d) { d.replace("2025-03-04", "2025-03-05"); });
        else if (change == QLatin1String("garbage"))
            ofd = changeEntry(ofd, value, [](QByteArray& d) { d = "not a signature value"; });

        auto doc = open(write(ofd));
        FVDocSignatureManager* m = doc->getSignatureManager();
        QCOMPARE(m->signCount(), 1);
        QString message;
        QCOMPARE(m->verifySign(0, nullptr, &message), state);
        // A message is present exactly when the verdict is not valid, so callers may take an empty
        // text as success.
        QCOMPARE(message.isEmpty(), state == FVSignValid);
        QVERIFY2(message.contains(reason), qPrintable(message));
        // For a modified document the whole message is fixed, down to the entry that changed:
        // `文档已被修改：/Doc_0/Pages/Page_0/Content.xml`.
        if (state == FVSignModified)
            QCOMPARE(message, QStringLiteral("文档已被修改：/") + kPage);
        // The batch road keeps the verdict and the text.
        QVector<stOESinterface*> none;
        QVector<stVerifySignData*> results;
        m->batchVerifySigns(QString(), none, results);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0]->result, state);
        // `flag` is true for a valid signature only; modified and unverifiable ones count as
        // failures in it, and `result` keeps them apart.
        QCOMPARE(results[0]->flag, state == FVSignValid);
        QCOMPARE(results[0]->text6, message);
        qDeleteAll(results);
        // The verdict is also kept by the manager, so it can be read after the result records are
        // gone.
        QCOMPARE(m->getSignInfo(0).verifyState, state);

        // Uses the bytes in memory and not the file just written, so the C road shares nothing
        // with the document opened above.
        const VdxResult v = viaVdx(ofd, 0);
        QCOMPARE(v.count, 1);
        QCOMPARE(v.code, vdxCodeOf(state));
        if (state == FVSignModified)
            QVERIFY2(v.message.contains(QLatin1String(kPage)), qPrintable(v.message));
    }

    // The same verdicts on a copy of a real document.
    void verdictsOnSampleCopy_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        using L = SealFixture::Layout;
        const struct { const char* name; L layout; } layouts[] = {
            {"v4 seal", L::SesV4}, {"v1 seal", L::SesV1},
            {"detached sign", L::CmsDetached}, {"embedded-digest sign", L::CmsEmbeddedDigest}};
        for (const auto& l : layouts) {
            const QByteArray n(l.name);
            QTest::newRow(n + ", as signed") << int(l.layout) << "" << int(FVSignValid);
            QTest::newRow(n + ", one page byte changed") << int(l.layout) << "page" << int(FVSignModified);
            QTest::newRow(n + ", one signature bit flipped") << int(l.layout) << "bit" << int(FVSignInvalid);
        }
    }
    void verdictsOnSampleCopy()
    {
        FV_REQUIRE_SAMPLES();
        QFETCH(int, layout);
        QFETCH(QString, change);
        QFETCH(int, state);
        QFile f(fvSample(QStringLiteral("ofd/layout__Page5.ofd")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Signs the bytes read from the sample, so the sample file itself is never written to.
        QByteArray ofd = m_pki->sign(f.readAll(), SealFixture::Layout(layout));
        // Folder numbers start at 0, so this is the entry `Page_2`, and the message for a modified
        // document must name it.
        const QString page = QStringLiteral("Doc_0/Pages/Page_2/Content.xml");
        if (change == QLatin1String("page")) {
            // Starts in the middle of the entry, past its opening lines, and raises the first
            // digit from 0 to 8 by one, so a 4 becomes a 5. A 9 is passed over because the
            // character after it is a colon. The length stays the same.
            ofd = changeEntry(ofd, page, [](QByteArray& d) {
                for (int i = d.size() / 2; i < d.size(); ++i)
                    if (d[i] >= '0' && d[i] <= '8') {
                        d[i] = char(d[i] + 1);
                        break;
                    }
            });
        } else if (change == QLatin1String("bit")) {
            ofd = changeEntry(ofd, QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat"),
                              [](QByteArray& d) { d[d.size() - 1] = char(d[d.size() - 1] ^ 1); });
        }
        auto doc = open(write(ofd));
        QString message;
        QCOMPARE(doc->getSignatureManager()->verifySign(0, nullptr, &message), state);
        if (state == FVSignModified)
            QCOMPARE(message, QStringLiteral("文档已被修改：/") + page);
        // The same bytes go through the C interface, with the expected code derived from the
        // manager's state.
        QCOMPARE(viaVdx(ofd, 0).code, vdxCodeOf(state));
    }

    // The same algorithm can be named in words or by its OID, and both spellings must lead to the
    // same digest. With no name at all the check has to fall back to MD5.
    void digestMethods_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("SM3 by name") << "SM3";
        QTest::newRow("SM3 by OID") << "1.2.156.10197.1.401";
        QTest::newRow("SHA-1") << "SHA-1";
        QTest::newRow("SHA256") << "SHA256";
        QTest::newRow("MD5 by OID") << "1.2.840.113549.2.5";
        QTest::newRow("none named: MD5") << "";
    }
    void digestMethods()
    {
        QFETCH(QString, method);
        const QByteArray ofd = m_pki->sign(document(), SealFixture::Layout::SesV4, SealFixture::Variant::Normal, method);
        auto doc = open(write(ofd));
        QString message;
        QCOMPARE(doc->getSignatureManager()->verifySign(0, nullptr, &message), int(FVSignValid));
        // A second package made from the good one. Being valid before and modified after shows
        // that the named digest is really computed, not skipped.
        const QByteArray changed = changeEntry(ofd, kPage, [](QByteArray& d) { d.replace("M 0 0", "M 0 1"); });
        auto doc2 = open(write(changed));
        QCOMPARE(doc2->getSignatureManager()->verifySign(0, nullptr, &message), int(FVSignModified));
    }

    // A digest the check does not know: neither valid nor invalid, and the manager says which.
    void unsupportedDigestMethods_data()
    {
        // One name is no known method at all here, the other a real digest that this check leaves
        // out. Both must end in the same verdict.
        QTest::addColumn<QString>("method");
        QTest::newRow("unknown name") << "GOST3411";
        QTest::newRow("SHA-512, not among the check's digests") << "SHA512";
    }
    void unsupportedDigestMethods()
    {
        QFETCH(QString, method);
        auto doc = open(write(m_pki->sign(document(), SealFixture::Layout::SesV4, SealFixture::Variant::Normal, method)));
        QString message;
        QCOMPARE(doc->getSignatureManager()->verifySign(0, nullptr, &message), int(FVSignUnverifiable));
        // The method is repeated at the end exactly as the document writes it, as in
        // `…不支持的摘要算法：SHA512`.
        QCOMPARE(message, QStringLiteral("无法验证签章：不支持的摘要算法：") + method);
    }

    // Two signatures, one of them without a stamp: both reachable on both roads.
    void signatureWithoutStamp()
    {
        QByteArray ofd = m_pki->sign(document(), SealFixture::Layout::SesV1);
        // Signing an already signed package adds a second signature behind the first, so index 0
        // is the seal and index 1 the detached one without a stamp.
        ofd = m_pki->sign(ofd, SealFixture::Layout::CmsDetached);
        const VdxResult second = viaVdx(ofd, 1);
        QCOMPARE(second.count, 2);
        QCOMPARE(second.code, 0);
        auto doc = open(write(ofd));
        FVDocSignatureManager* m = doc->getSignatureManager();
        QCOMPARE(m->signCount(), 2);
        // Kind 1 marks the signature without a seal. It has no stamp and so no pages, which means
        // it can be reached by index but not by a point on a page.
        QCOMPARE(m->getSignInfo(1).kind, 1);
        QVERIFY(m->getSignInfo(1).pages.isEmpty());
        QCOMPARE(m->getSignInfo(1).signer, QStringLiteral("张三"));
        QCOMPARE(m->getSignInfo(0).signer, QStringLiteral("张三"));
        QVector<stOESinterface*> none;
        // Judges both and leaves the verdicts in the sign info, with no result records to free.
        // The first stays valid although another was added after it; compare `realSample`, where
        // the first signature protects the list that the second one rewrote.
        m->verifyAllSigns(none);
        QCOMPARE(m->getSignInfo(0).verifyState, int(FVSignValid));
        QCOMPARE(m->getSignInfo(1).verifyState, int(FVSignValid));
    }

    // The real sample: the riding seal was made first and the second signature rewrote
    // Signatures.xml, which the first one protects.
    void realSample()
    {
        FV_REQUIRE_SAMPLES();
        QFile f(samplePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray ofd = f.readAll();
        const QString path = m_dir.filePath(QStringLiteral("h.ofd"));
        QVERIFY(QFile::copy(samplePath(), path));
        // Copying a file carries its permissions along, so the copy of a read-only sample would be
        // read-only too.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        auto doc = open(path);
        FVDocSignatureManager* m = doc->getSignatureManager();
        QCOMPARE(m->signCount(), 2);
        QVector<stOESinterface*> none;
        QVector<stVerifySignData*> results;
        m->batchVerifySigns(QString(), none, results);
        QCOMPARE(results.size(), 2);
        // Results come in the order of the signatures: the older one is modified because of the
        // list file, the newer one is untouched.
        QCOMPARE(results[0]->result, int(FVSignModified));
        QCOMPARE(results[0]->text6, QStringLiteral("文档已被修改：/Doc_0/Signs/Signatures.xml"));
        QCOMPARE(results[1]->result, int(FVSignValid));
        QVERIFY(results[1]->text6.isEmpty());
        QCOMPARE(results[1]->text1, QStringLiteral("OFD R&W 测试用印章"));
        QCOMPARE(results[1]->text2, QStringLiteral("Test Certificate"));

        // What the result view shows of them.
        FVSignVerifyResultDlg dlg(true, nullptr);
        // The records are deleted right after this call, before the widgets are read, so the
        // dialog has to take over whatever it shows and must not keep the pointers.
        QVERIFY(dlg.initData(results));
        qDeleteAll(results);
        auto* table = dlg.findChild<QTreeWidget*>(QStringLiteral("resultTable"));
        // The table shows the short state without the file that changed; the full text stays in
        // `text6`.
        QCOMPARE(table->topLevelItem(0)->text(1), QStringLiteral("文档已被修改"));
        QCOMPARE(table->topLevelItem(1)->text(1), QStringLiteral("有效"));
        // The four numbers are total, valid, invalid and modified. A modified document is counted
        // by itself and not among the invalid ones, so 2 = 1 + 0 + 1.
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("summary"))->text(),
                 QStringLiteral("共2个签章，1个有效，0个无效，1个签章后文档已被修改"));

        // The riding seal is found at its stamp on page 3, the second one by index.
        const FVSignatureInfo first = m->getSignInfo(0);
        QCOMPARE(first.pages, QStringLiteral("1,2,3,4,5"));
        // Asks at a point 2 units in from the recorded position on page 1, just inside the stamp.
        // The returned record belongs to the caller, and a null one would mean that nothing was
        // hit.
        std::unique_ptr<stVerifySignData> at(m->verifySignAt(1, QPoint(first.posX + 2, first.posY + 2), nullptr, false));
        QVERIFY(at);
        QCOMPARE(at->result, int(FVSignModified));

        // The C road must reach the same pair of verdicts, 4 for the modified one and 0 for the
        // valid one, and name the same file.
        const VdxResult a = viaVdx(ofd, 0), b = viaVdx(ofd, 1);
        QCOMPARE(a.code, 4);
        QCOMPARE(a.message, QStringLiteral("文档已被修改：/Doc_0/Signs/Signatures.xml"));
        QCOMPARE(b.code, 0);
    }

    // A signature the suite makes, judged by OpenSSL alone; it also still verifies here.
    void ownSignatureIndependentlyChecked()
    {
        // Takes whichever seal the store lists first, so the store must hold at least one.
        stSeal* seal = OES::SealStore::getSealAt(0);
        QVERIFY(seal);
        const QString path = write(document());
        {
            // The block closes the document before the file is read back, so the checkers see only
            // what the save wrote.
            auto doc = open(path);
            stNormalSignature r;
            r.funcTable = FVOES_functionTable();
            OES::fillFromSeal(&r, seal);
            QVERIFY(doc->getSignatureManager()->addSignature(1, QPointF(100, 100), &r, false));
            QVERIFY(doc->save());
        }
        OES::freeSeal(seal);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray ofd = f.readAll();
        // Returns a description of the problem, so an empty string means the signature passed. The
        // tool check below reports in the same way.
        const QString problem = SealFixture::independentCheck(ofd, 0);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString toolSays = SealFixture::opensslToolCheck(ofd, 0);
        QVERIFY2(toolSays.isEmpty(), qPrintable(toolSays));
        QCOMPARE(viaVdx(ofd, 0).code, 0);
        // The checker itself notices a changed page.
        const QByteArray changed = changeEntry(ofd, kPage, [](QByteArray& d) { d.replace("M 0 0", "M 0 1"); });
        // Without this counter-test a checker that never finds anything would pass as well. The
        // next one does the same for the tool, with a flipped bit in the signature value in place
        // of a changed page.
        QVERIFY(!SealFixture::independentCheck(changed, 0).isEmpty());
        const QByteArray flipped = changeEntry(ofd, QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat"),
                                               [](QByteArray& d) { d[d.size() - 1] = char(d[d.size() - 1] ^ 1); });
        QVERIFY(!SealFixture::opensslToolCheck(flipped, 0).isEmpty());
    }
};

QTEST_MAIN(TestSignatures)
#include "tst_fvdoc_signatures.moc"
