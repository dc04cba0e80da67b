// Page sizes read without parsing pages, and signatures written with the
// software seal component and checked by the C interface.
#include "fixdoc/fixdocument.h"
#include "loadtrace.h"
#include "ofdbuilder.h"
#include "pngbytes.h"
#include "vdx.h"

#include "OESFunctionTable.h"
#include "OESSealStore.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixdoc;

namespace {

// Pixels per millimetre at 96 dots per inch, about 3.78, so a page 210 mm wide measures about
// 793.7 units. Sizes and sample points given in millimetres are multiplied by it. The boxes handed
// to addSignature() are already in these units, which is why a rendering at scale 1 can be cut
// with the same rectangle.
const double kMm = 96 / 25.4;

QByteArray png(const QColor& c, int w = 4, int h = 4) { return plainPng(c, w, h); }

// vdx_verify's answer for the signature found at its first stamp (0: valid).
int vdxVerify(const QByteArray& bytes, const Signature& s)
{
    // The document is fed from memory: init, append the bytes, then open under a file name. If
    // opening fails, its code is returned, so a nonzero answer can also mean that the bytes did
    // not open. The close at the end runs on both paths.
    vdx_document_s* doc = nullptr;
    vdx_document_url_init(&doc);
    vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    int rc = vdx_document_url_open(doc, "s.ofd");
    if (rc == 0) {
        const SignatureStamp& st = s.stamps.first();
        // The point to ask at is the centre of the part of the seal that shows. A clip is relative
        // to the top left corner of its boundary, so it is moved there first: boundary (600, 200,
        // 150, 150) with clip (0, 0, 50, 150) gives (625, 275). Without the move the point would
        // be (25, 75), away from the seal. With no clip, the boundary's own centre is used.
        const QPointF c = (st.clip.isEmpty() ? st.boundary : st.clip.translated(st.boundary.topLeft())).center();
        vdx_sign_s* sign = vdx_get_sign(doc, s.stamps.first().page, int(c.x()), int(c.y()));
        // No seal under the point gives -1, so a signature that cannot be found does not pass for
        // a valid one, whose answer is 0.
        rc = sign ? vdx_verify(doc, FVOES_functionTable(), sign, 0) : -1;
    }
    vdx_close_document(doc);
    return rc;
}

// Describes one placement of a seal. Pages count from 1, the box is in page units and the clip is
// relative to the box. Leaving the clip out gives a null rectangle, which stands for the whole
// seal.
SignatureStamp stamp(int page, const QRectF& box, const QRectF& clip = QRectF())
{
    SignatureStamp s;
    s.page = page;
    s.boundary = box;
    s.clip = clip;
    return s;
}

// Has the parameter list of the function table's sign entry, so signingRefused() can put it there.
// It leaves the output buffer and its length alone and returns a nonzero code, which
// addSignature() has to turn into its own -1 and an error text.
int failingSign(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*, int,
                const char*, int, unsigned char*, int*)
{
    return 77;
}

} // namespace

// The tests build small packages in memory with OfdBuilder, open them through Document, and read
// results back from that object or from a second one opened on the saved bytes. What they share is
// the temporary data directory and the seal id. Qt Test runs initTestCase() before the first of
// them, and a function ending in _data supplies the rows for the test it is named after.
class TestFixDocWrite : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;
    // Names the seal to addSignature(). The same parameter also accepts the seal's own bytes, as
    // signSaveReopenRemove() shows with its second signature.
    QByteArray m_sealId;

private slots:
    void initTestCase();
    void pageSize_data();
    void pageSize();
    void pageSizeFollowsEdits();
    void fontProgramFollowsEdits();
    void signSaveReopenRemove();
    void crossPageSeal();
    void signingRefused();
    void checkInAProcess_data();
    void checkInAProcess();
    void docBodiesAndVersions();
    void templateAndBodyVisibility();
};

void TestFixDocWrite::initTestCase()
{
    // Set before the first call into the seal store, so the demo seal is made in the temporary
    // directory, which is deleted with this object. The process started by checkInAProcess()
    // inherits the variable through the system environment.
    qputenv("FV_DATA_DIR", m_data.path().toUtf8());
    const QList<OES::SealEntry> seals = OES::SealStore::listSeals();  // makes the demo seal
    // Guards first() below, which needs a list that is not empty. A failure in initTestCase() also
    // keeps the other tests from running without a seal.
    QVERIFY(!seals.isEmpty());
    m_sealId = seals.first().id.toLatin1();
}

void TestFixDocWrite::pageSize_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QSizeF>("mm");
    // An empty layer that ends every row's page, so the rows differ in what precedes it. The pages
    // are given raw so that the area can be missing or malformed.
    const QString content = QStringLiteral("<ofd:Content><ofd:Layer ID=\"900\"/></ofd:Content>");
    QTest::newRow("own area") << QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 100 50</ofd:PhysicalBox></ofd:Area>")
                                     + content
                              << QSizeF(100, 50);
    QTest::newRow("no area: document default") << content << QSizeF(210, 297);
    // An area is present but has no physical box. The 9 by 9 of the application box must not be
    // taken for the page size, so the document's default is expected.
    QTest::newRow("no physical box") << QStringLiteral("<ofd:Area><ofd:ApplicationBox>0 0 9 9</ofd:ApplicationBox></ofd:Area>")
                                            + content
                                     << QSizeF(210, 297);
    // A negative width and a height that is no number. The box is refused as a whole and the
    // document's default of 210 by 297 is used, with no mixing of good and bad values.
    QTest::newRow("bad box") << QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 -5 x</ofd:PhysicalBox></ofd:Area>") + content
                             << QSizeF(210, 297);
    QString many;
    // The 400 entries put about 15,000 characters in front of the area. A reader that looked at
    // just the beginning of the page would miss it and answer with the default size instead of 80
    // by 60.
    for (int i = 0; i < 400; ++i)
        many += QStringLiteral("<ofd:PageRes>Res_%1.xml</ofd:PageRes>").arg(i);
    QTest::newRow("area far into the file")
        << many + QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 80 60</ofd:PhysicalBox></ofd:Area>") + content
        << QSizeF(80, 60);
}

void TestFixDocWrite::pageSize()
{
    QFETCH(QString, inner);
    QFETCH(QSizeF, mm);
    OfdBuilder b;
    b.addRawPage(inner);
    auto doc = Document::openData(b.build(), "p.ofd");
    QVERIFY(doc);
    // Asked before anything is drawn, so this answer comes from the reading that does not parse
    // the page. Asked after render(), it would no longer test that path. For the first row the
    // width is 100 mm, about 377.95 units.
    const QSizeF cheap = doc->pageSize(1);
    QCOMPARE(cheap.width(), mm.width() * kMm);
    QCOMPARE(cheap.height(), mm.height() * kMm);
    doc->render(1, 0.1);  // parses the page: the same answer
    QCOMPARE(doc->pageSize(1), cheap);
}

void TestFixDocWrite::pageSizeFollowsEdits()
{
    OfdBuilder b;
    b.addPage(QString(), QSizeF(100, 100));
    b.addPage(QString(), QSizeF(50, 70));
    auto doc = Document::openData(b.build(), "p.ofd");
    QVERIFY(doc);
    // Asking before the edit matters: a size remembered here would show up as stale below. Sizes
    // are rounded to whole units, so 50 by 70 mm becomes 189 by 265, and the edited 120 by 30 mm
    // becomes 454 by 113.
    QCOMPARE(doc->pageSize(2).toSize(), (QSizeF(50, 70) * kMm).toSize());
    const QString path = QStringLiteral("Doc_0/Pages/Page_1/Content.xml");
    QByteArray page = doc->partData(path);
    // QByteArray::replace() does nothing, and reports nothing, when the text is absent. This check
    // makes sure that the edit below really changes the page. Folders count from 0, so Page_1
    // belongs to page 2.
    QVERIFY(page.contains("0 0 50 70"));
    page.replace("0 0 50 70", "0 0 120 30");
    QVERIFY(doc->setPartData(path, page));
    QCOMPARE(doc->pageSize(2).toSize(), (QSizeF(120, 30) * kMm).toSize());
    // The edited page moves to the front. Sizes have to go with the page and not stay with the
    // number, so the two answers change places.
    QVERIFY(doc->movePage(2, 1));
    QCOMPARE(doc->pageSize(1).toSize(), (QSizeF(120, 30) * kMm).toSize());
    QCOMPARE(doc->pageSize(2).toSize(), (QSizeF(100, 100) * kMm).toSize());
}

// Text drawn before a font program is replaced is drawn with the new program after it, as
// in a document that had it from the start.
void TestFixDocWrite::fontProgramFollowsEdits()
{
    // Gives an empty array when the font file cannot be opened, which the caller takes as the
    // reason to skip the test.
    auto program = [](const char* name) {
        QFile f(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray regular = program("DejaVuSans.ttf"), bold = program("DejaVuSans-Bold.ttf");
    if (regular.isEmpty() || bold.isEmpty())
        QSKIP("DejaVu Sans is not installed");
    // Both documents come from the same steps and differ in the font bytes alone, so their
    // renderings can be compared pixel for pixel. Font id 4 is what puts the program at
    // Doc_0/Res/font_4.ttf, the part replaced further down.
    auto document = [](const QByteArray& font) {
        OfdBuilder b;
        b.addFont(4, QStringLiteral("DejaVu Sans"), font);
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"5 5 90 20\" Font=\"4\" Size=\"12\">"
                                 "<ofd:TextCode X=\"0\" Y=\"12\">Hello</ofd:TextCode></ofd:TextObject>"),
                  QSizeF(100, 30));
        return Document::openData(b.build(), QStringLiteral("f.ofd"));
    };
    auto doc = document(regular);
    QVERIFY(doc);
    const QImage before = doc->render(1, 1.0);
    const QImage wanted = document(bold)->render(1, 1.0);
    // Proves that the two programs draw differently at this size. If they did not, the last
    // comparison would hold even when the replacement had no effect. The rendering with the old
    // program must also come before the replacement, so that it has been in use.
    QVERIFY(before != wanted);
    QVERIFY(doc->setPartData(QStringLiteral("Doc_0/Res/font_4.ttf"), bold));
    QCOMPARE(doc->render(1, 1.0), wanted);
}

void TestFixDocWrite::signSaveReopenRemove()
{
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"5\" Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>M 0 0 L 10 10</ofd:AbbreviatedData></ofd:PathObject>"));
    b.addPage(QString());
    auto doc = Document::openData(b.build(), "s.ofd");
    QVERIFY(doc);
    QVERIFY(doc->signatures().isEmpty());
    const QRectF box(100, 100, 150, 150);
    QString err;
    // The result is the index of the new signature, 0 here and 1 for the next one, or -1 when
    // signing is refused. Page 2 is the empty second page, so what is drawn in the box later is
    // the seal.
    QCOMPARE(doc->addSignature(FVOES_functionTable(), m_sealId, {stamp(2, box)}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // A second one by SES_Seal bytes; the first stays valid.
    QCOMPARE(doc->addSignature(FVOES_functionTable(), OES::SealStore::sealData(QString::fromLatin1(m_sealId)),
                               {stamp(1, QRectF(300, 300, 100, 100))}, &err),
             1);
    QVERIFY(doc->isModified());

    // The checks below read a second document opened on the saved bytes, so they see what was
    // written to the package and not what the signing object still holds in memory.
    const QByteArray saved = doc->content();
    auto re = Document::openData(saved, "s.ofd");
    QVERIFY(re);
    const QList<Signature> signs = re->signatures();
    QCOMPARE(signs.size(), 2);
    const Signature& s = signs[0];
    QCOMPARE(s.path, QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml"));
    QCOMPARE(s.type, QStringLiteral("Seal"));
    QCOMPARE(s.providerName, QString::fromLatin1(OES::SealStore::providerName()));
    QVERIFY(!s.dateTime.isEmpty() && !s.signatureMethod.isEmpty() && !s.checkMethod.isEmpty());
    QCOMPARE(s.stamps.size(), 1);
    QCOMPARE(s.stamps[0].page, 2);
    // Positions are written into the package and read back, so they are compared within a tenth of
    // a unit rather than exactly.
    QVERIFY(qAbs(s.stamps[0].boundary.x() - box.x()) < 0.1 && qAbs(s.stamps[0].boundary.width() - box.width()) < 0.1);
    QStringList refs;
    for (const auto& r : s.references)
        refs << r.first;
    QVERIFY(refs.contains("/OFD.xml") && refs.contains("/Doc_0/Document.xml")
            && refs.contains("/Doc_0/Pages/Page_0/Content.xml"));
    // A signature cannot cover the file that holds its own digests, nor the list of signatures,
    // which changes when another one is added. Covering the list would make the first signature
    // invalid as soon as the second was written.
    QVERIFY(!refs.contains("/Doc_0/Signs/Signatures.xml") && !refs.contains("/Doc_0/Signs/Sign_0/Signature.xml"));
    QCOMPARE(signs[1].references.size(), s.references.size());  // not the first signature's files
    QVERIFY(re->partData("OFD.xml").contains("/Doc_0/Signs/Signatures.xml"));
    QVERIFY(!re->sealImage(0).isNull());
    // The seal picture is on page 2 and not on page 1 there.
    const QImage withSeal = re->render(2, 1.0);
    // The same page at the same scale with page content alone. Inside the box the two pictures can
    // then differ just by the seal.
    const QImage bare = re->render(2, 1.0, 0, QRectF(), RenderContent);
    QVERIFY(withSeal.copy(box.toRect()) != bare.copy(box.toRect()));
    QCOMPARE(vdxVerify(saved, signs[0]), 0);
    QCOMPARE(vdxVerify(saved, signs[1]), 0);

    // One changed byte of protected page content: invalid.
    QByteArray page = re->partData("Doc_0/Pages/Page_0/Content.xml");
    page.replace("L 10 10", "L 10 11");
    QVERIFY(re->setPartData("Doc_0/Pages/Page_0/Content.xml", page));
    QVERIFY(vdxVerify(re->content(), signs[0]) != 0);

    // Removal: files, list entry; the last one takes the list and its reference along.
    auto again = Document::openData(saved, "s.ofd");
    QVERIFY(again->removeSignature(0));
    QCOMPARE(vdxVerify(again->content(), again->signatures()[0]), 0);  // the other stays valid
    // Opened afresh from the saved bytes, so this removal also starts with both signatures, now
    // taking the later one first. Index 5 is past the end: the call returns false and the
    // remaining signature is kept.
    again = Document::openData(saved, "s.ofd");
    QVERIFY(again->removeSignature(1));
    QVERIFY(!again->removeSignature(5));
    QCOMPARE(again->signatures().size(), 1);
    QVERIFY(again->partData("Doc_0/Signs/Sign_1/SignedValue.dat").isEmpty());
    QCOMPARE(vdxVerify(again->content(), again->signatures()[0]), 0);
    QVERIFY(again->removeSignature(0));
    auto none = Document::openData(again->content(), "s.ofd");
    QVERIFY(none->signatures().isEmpty());
    for (const QString& n : none->partNames())
        QVERIFY2(!n.contains("Signs/"), qPrintable(n));
    QVERIFY(!none->partData("OFD.xml").contains("Signatures"));
}

void TestFixDocWrite::crossPageSeal()
{
    OfdBuilder b;
    for (int i = 0; i < 3; ++i)
        b.addPage(QString());
    auto doc = Document::openData(b.build(), "s.ofd");
    // Three slices of one seal along the right edge.
    const double w = 150, x = 210 * kMm;
    // The clips start at 0, 50 and 100 and are 50 wide each, so together they cover the seal's
    // full width of 150. The box keeps the size of the whole seal, and the clip picks the slice.
    QList<SignatureStamp> stamps;
    for (int i = 0; i < 3; ++i)
        stamps << stamp(i + 1, QRectF(x - w + i * w / 3, 200, w, w), QRectF(i * w / 3, 0, w / 3, w));
    QString err;
    QCOMPARE(doc->addSignature(FVOES_functionTable(), m_sealId, stamps, &err), 0);
    auto re = Document::openData(doc->content(), "s.ofd");
    // One signature carries all three stamps. value(0) gives an empty signature if none was read,
    // so the size check below fails cleanly instead of indexing into an empty list.
    const Signature s = re->signatures().value(0);
    QCOMPARE(s.stamps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.stamps[i].page, i + 1);
        QVERIFY(qAbs(s.stamps[i].clip.x() - i * w / 3) < 0.1);
    }
    QCOMPARE(vdxVerify(doc->content(), s), 0);
}

void TestFixDocWrite::signingRefused()
{
    OfdBuilder b;
    b.addPage(QString());
    const QByteArray bytes = b.build();
    auto doc = Document::openData(bytes, "s.ofd");
    QString err;
    // The refusals in turn: no component, page 2 of a document with one page, no stamp at all, and
    // a seal id that the store does not have. Each must give -1.
    QCOMPARE(doc->addSignature(nullptr, m_sealId, {stamp(1, QRectF(0, 0, 50, 50))}, &err), -1);
    QVERIFY(!err.isEmpty());
    QCOMPARE(doc->addSignature(FVOES_functionTable(), m_sealId, {stamp(2, QRectF(0, 0, 50, 50))}, &err), -1);
    QCOMPARE(doc->addSignature(FVOES_functionTable(), m_sealId, {}, &err), -1);
    QCOMPARE(doc->addSignature(FVOES_functionTable(), "no-such-seal", {stamp(1, QRectF(0, 0, 50, 50))}, &err), -1);
    QVERIFY(!err.isEmpty());
    // A component that refuses to sign: nothing written, OFD.xml untouched.
    OES_FunctionTable t = *FVOES_functionTable();
    // A copy of the real table with one entry replaced. The steps before signing work as usual and
    // the failure comes from the sign call itself, while the shared table stays as it is for the
    // other tests.
    t.sign = &failingSign;
    QCOMPARE(doc->addSignature(&t, m_sealId, {stamp(1, QRectF(0, 0, 50, 50))}, &err), -1);
    QVERIFY(!err.isEmpty());
    QVERIFY(!doc->isModified());
    QCOMPARE(doc->content(), bytes);
    auto pdf = Document::openData(png(Qt::red), "x.png");
    QCOMPARE(pdf->addSignature(FVOES_functionTable(), m_sealId, {stamp(1, QRectF(0, 0, 2, 2))}, &err), -1);
}

// The check in a process of its own, as a reader that opens a signed file: its digests come from
// the engine's crypto module, and without that module it says the digest is not supported.
void TestFixDocWrite::checkInAProcess_data()
{
    QTest::addColumn<bool>("module");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("status");
    QTest::newRow("as signed") << true << false << int(SignatureCheck::Valid);
    QTest::newRow("page changed") << true << true << int(SignatureCheck::Modified);
    // Without the module no digest can be computed, so nothing can be said about the content. Both
    // rows without it expect the same status, even where the page was changed; reporting a
    // modification there would claim a comparison that did not take place.
    QTest::newRow("no crypto module") << false << false << int(SignatureCheck::Unverifiable);
    QTest::newRow("no crypto module, page changed") << false << true << int(SignatureCheck::Unverifiable);
}

void TestFixDocWrite::checkInAProcess()
{
    QFETCH(bool, module);
    QFETCH(bool, changed);
    QFETCH(int, status);
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"5\" Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>M 0 0 L 10 10</ofd:AbbreviatedData></ofd:PathObject>"));
    auto doc = Document::openData(b.build(), "s.ofd");
    QVERIFY(doc);
    QString err;
    QCOMPARE(doc->addSignature(FVOES_functionTable(), m_sealId, {stamp(1, QRectF(20, 20, 40, 40))}, &err), 0);
    auto signedDoc = Document::openData(doc->content(), "s.ofd");
    QVERIFY(signedDoc);
    const QString method = signedDoc->signatures().value(0).checkMethod;
    QVERIFY(!method.isEmpty());
    const QString page = QStringLiteral("Doc_0/Pages/Page_0/Content.xml");
    // The change is made after signing, and addSignature() is not called again, so the file
    // carries the old digest for a page whose content differs.
    if (changed)
        QVERIFY(signedDoc->setPartData(page, signedDoc->partData(page).replace("L 10 10", "L 10 11")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("signed.ofd"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(signedDoc->content()) > 0);
    // Closing writes out what the file object still buffers, so the other process reads the
    // complete package.
    out.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString trace = dir.filePath(QStringLiteral("loaded"));
    if (module) {
        fvTraceLoads(env, trace);
    } else {
        // The suite's libraries but the crypto module, found by the loader before the build's.
        const QString libs = dir.filePath(QStringLiteral("lib"));
        QVERIFY(QDir().mkpath(libs));
        const QDir built(QStringLiteral(FV_BINARY_DIR "/lib"));
        // Every entry is linked except the crypto module, subfolders included, so the checking
        // process finds the rest of the suite but not that one library.
        for (const QString& name : built.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != QLatin1String("libFVCrypto.so"))
                QVERIFY(QFile::link(built.filePath(name), libs + QLatin1Char('/') + name));
        env.insert("LD_LIBRARY_PATH", libs);
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FIXDOC_VERIFY), {file});
    // False when the process could not be started or takes longer than a minute. Its exit code has
    // to be 0 for a modified or unverifiable file too: the verdict is in the output, not in the
    // code.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // The first line holds the status number, a tab and a detail. Empty output splits into a
    // single empty field, so the size check fails before the second field is touched.
    const QStringList line = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')).first().split(QLatin1Char('\t'));
    QCOMPARE(line.size(), 2);
    QCOMPARE(line[0].toInt(), status);
    // The detail depends on the status: the changed part with a leading slash, here
    // /Doc_0/Pages/Page_0/Content.xml, or the message with the digest method's name, or nothing
    // for a valid signature.
    const QString expected = status == SignatureCheck::Modified    ? QLatin1Char('/') + page
                           : status == SignatureCheck::Unverifiable ? QStringLiteral("不支持的摘要算法：") + method
                                                                    : QString();
    QCOMPARE(line[1], expected);
    if (module)
        QVERIFY2(fvTracedLoads(trace).contains("libFVCrypto.so"), "the digests did not come from the crypto module");
}

void TestFixDocWrite::docBodiesAndVersions()
{
    OfdBuilder b;
    b.addPage(QString());
    // Replaces the builder's OFD.xml with one that lists two bodies. The first has two versions,
    // one path with a leading slash and one without, and the version lacking a Current attribute
    // must read as not current. The second body has no versions.
    b.setEntry(QStringLiteral("OFD.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\">"
               "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot><ofd:Versions>"
               "<ofd:Version ID=\"v1\" Index=\"1\" BaseLoc=\"Doc_0/Versions/Version_1.xml\"/>"
               "<ofd:Version ID=\"v2\" Index=\"2\" Current=\"true\" BaseLoc=\"/Doc_0/Versions/Version_2.xml\"/>"
               "</ofd:Versions></ofd:DocBody>"
               "<ofd:DocBody><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    auto doc = Document::openData(b.build(), "v.ofd");
    QVERIFY(doc);
    QCOMPARE(doc->docBodyCount(), 2);
    const QList<DocVersion> v = doc->versions(0);
    QCOMPARE(v.size(), 2);
    QCOMPARE(v[0].index, 1);
    QVERIFY(!v[0].current && v[1].current);
    // The leading slash is dropped, which leaves the form in which partData() takes names.
    QCOMPARE(v[1].baseLoc, QStringLiteral("Doc_0/Versions/Version_2.xml"));
    QVERIFY(doc->versions(1).isEmpty());
    // Index 2 is past the last body and gives an empty list, just like body 1, which exists but
    // has no versions.
    QVERIFY(doc->versions(2).isEmpty());
    QCOMPARE(Document::openData(png(Qt::red), "x.png")->docBodyCount(), 1);
}

void TestFixDocWrite::templateAndBodyVisibility()
{
    // The placeholders are the object id, the left edge in millimetres and the colour. The filled
    // square is 20 mm wide and reaches from 10 to 30 mm down the page, so a left edge of 40 covers
    // 40 to 60 mm across.
    const QString square = QStringLiteral(
        "<ofd:PathObject ID=\"%1\" Boundary=\"%2 10 20 20\" Fill=\"true\"><ofd:FillColor Value=\"%3\"/>"
        "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>");
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    // The page text follows the templates shown, whether or not it was asked for before.
    b.addTemplate(7, square.arg(70).arg(10).arg("255 0 0")
                         + QStringLiteral("<ofd:TextObject ID=\"71\" Boundary=\"10 40 30 5\" Font=\"3\" Size=\"4\">"
                                          "<ofd:TextCode X=\"0\" Y=\"4\">页眉</ofd:TextCode></ofd:TextObject>"));
    b.addTemplate(8, square.arg(80).arg(40).arg("0 0 255"), QStringLiteral("Foreground"));
    b.addRawPage(QStringLiteral("<ofd:Template TemplateID=\"7\"/><ofd:Template TemplateID=\"8\" ZOrder=\"Foreground\"/>"
                                "<ofd:Area><ofd:PhysicalBox>0 0 100 50</ofd:PhysicalBox></ofd:Area>"
                                "<ofd:Content><ofd:Layer ID=\"90\">%1</ofd:Layer></ofd:Content>")
                     .arg(square.arg(91).arg(70).arg("0 255 0")));
    auto doc = Document::openData(b.build(), "t.ofd");
    QVERIFY(doc);
    const QList<PageTemplate> tpls = doc->templates();
    QCOMPARE(tpls.size(), 2);
    QCOMPARE(tpls[1].id, qint64(8));
    QCOMPARE(tpls[1].zorder, QStringLiteral("Foreground"));
    // Renders anew on each call, so it shows the visibility in force at that moment. It samples 20
    // mm down, the middle of the squares; 20 mm is about 75.6 units, hence pixel 75. The points
    // 20, 50 and 80 mm across lie in the red, blue and green squares, which do not overlap.
    auto colourAt = [&](double xMm) { return QColor(doc->render(1, 1.0).pixel(int(xMm * kMm), int(20 * kMm))); };
    QCOMPARE(colourAt(20), QColor(Qt::red));
    QCOMPARE(colourAt(50), QColor(Qt::blue));
    QCOMPARE(colourAt(80), QColor(Qt::green));
    QVERIFY(doc->pageString(1).contains(QStringLiteral("页眉")));
    doc->setTemplateVisible(7, false);
    doc->setBodyVisible(1, false);
    QVERIFY(!doc->templateVisible(7) && doc->templateVisible(8) && !doc->bodyVisible(1));
    // A hidden part leaves the white page behind. The blue square belongs to template 8 and stays,
    // since hiding one template or the body must not affect the others.
    QCOMPARE(colourAt(20), QColor(Qt::white));
    QCOMPARE(colourAt(50), QColor(Qt::blue));
    QCOMPARE(colourAt(80), QColor(Qt::white));
    QVERIFY(!doc->pageString(1).contains(QStringLiteral("页眉")));
    // Visibility is a matter of viewing and not an edit, so changing it must not mark the document
    // as modified.
    QVERIFY(!doc->isModified());
    doc->setTemplateVisible(7, true);
    doc->setBodyVisible(1, true);
    QCOMPARE(colourAt(20), QColor(Qt::red));
    QCOMPARE(colourAt(80), QColor(Qt::green));
    QVERIFY(doc->pageString(1).contains(QStringLiteral("页眉")));
}

// Creates a GUI application object, which drawing text with fonts needs. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFixDocWrite)
#include "tst_fixdoc_write.moc"
