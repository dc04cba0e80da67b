/*
 * Exercises the OPGASN block tree and its helpers: parsing tag-length-value octets into parent and
 * child blocks, assembling trees by hand, writing them back, and converting times, bit strings and
 * object identifiers. Trees usually pass through a helper that updates the lengths and then
 * writes, and the octets are compared with hex literals. Block lengths are stored, not worked out
 * on demand, so an update has to follow a change before the tree is measured or written. Tests own
 * the root blocks they create and delete them; the test class holds no state.
 */
#include "OPGASN.h"

#include <QtTest>
#include <cstdlib>
#include <cstring>

namespace {
const unsigned char* u(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The update has to come first, because the block length that sizes the buffer is zero or stale
// until then. The buffer is exactly that long, so a writer needing one octet more fails. A failed
// build yields the text "fail", which matches none of the expected hex values.
QByteArray build(OPGASNBlock* b)
{
    OPGASNUpdate(b);
    QByteArray out(int(OPGASNGetBlockLength(b)), '\0');
    if (!OPGASNBuildData(b, reinterpret_cast<unsigned char*>(out.data()), out.size()))
        return QByteArray("fail");
    return out;
}

// Counts by asking for index 0, 1, 2 and so on until null comes back, so it relies on an index
// past the last child being refused.
int childCount(OPGASNBlock* b)
{
    int n = 0;
    while (OPGASNGetChild(b, n))
        ++n;
    return n;
}

// Passes the length explicitly, so content holding zero octets is copied whole. A null block and a
// block without content both give an empty array.
QByteArray content(const OPGASNBlock* b)
{
    return b && b->content ? QByteArray(reinterpret_cast<const char*>(b->content), int(b->contentLength))
                           : QByteArray();
}

// n nested SEQUENCEs around nothing, each length in the four-octet form.
QByteArray nested(int n)
{
    QByteArray inner;
    for (int i = 0; i < n; ++i) {
        QByteArray head("\x30\x84", 2);
        // Each level adds six octets, so the lengths written from the inside out are 0, 6, 12 and
        // so on. The shifts put the highest octet first, and the narrowing to char keeps the low
        // eight bits of each shifted value.
        const quint32 len = quint32(inner.size());
        head.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        inner.prepend(head);
    }
    return inner;
}

// The block has no parent, so the caller must delete it.
OPGASNBlock* timeBlock(unsigned char tag, const QByteArray& text)
{
    OPGASNBlock* b = OPGASNAddSample(tag, nullptr);
    OPGASNSetBlockData(b, u(text), text.size());
    return b;
}
}

// QtTest runs the private slots as tests. A slot ending in _data fills the table for its namesake,
// which then runs once per row; QFETCH finds a column by name, so its type must match the one
// given to addColumn.
class TestOpgAsn : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void lengthOctets_data();
    void lengthOctets();
    void malformedTopLevel_data();
    void malformedTopLevel();
    void badThirdChildKeepsTwo();
    void emptyAndIndefinite();
    void childAccessAndRemoval();
    void buildChecksCapacity();
    void handBuiltTree();
    void wrongKindsRefused();
    void deepNestingStops();
    void truncatedNeverOverreads();
    void times_data();
    void times();
    void mypintFlags();
    void bitString();
    void oidToContent_data();
    void oidToContent();
    void contentToOid_data();
    void contentToOid();
    void oidSmallBufferStoresNothing();
};

void TestOpgAsn::roundTrip_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("sequence with integer") << QByteArray::fromHex("3003020105") << QByteArray::fromHex("3003020105");
    // 81 03 spends an extra octet on a length below 128. The parser accepts it, but the update
    // chooses the shortest form, so the output is one octet shorter than the input.
    QTest::newRow("needless long form is written short")
        << QByteArray::fromHex("048103414243") << QByteArray::fromHex("0403414243");
    QTest::newRow("trailing octets ignored") << QByteArray::fromHex("020107ffff") << QByteArray::fromHex("020107");
}

void TestOpgAsn::roundTrip()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    OPGASNBlock* root = OPGASNAddByData(nullptr, u(input), input.size());
    QVERIFY(root);
    QCOMPARE(OPGASNGetBlockLength(root), 0L); // not computed before an update
    QCOMPARE(build(root), output);
    QCOMPARE(OPGASNGetBlockLength(root), long(output.size()));
    // Measures the raw octets without a tree; it must agree with the length stored in the updated
    // block.
    QCOMPARE(OPGASNCalcBlockLength(u(output), output.size()), long(output.size()));
    OPGASNDeleteBlock(root);
}

void TestOpgAsn::lengthOctets_data()
{
    QTest::addColumn<qulonglong>("length");
    QTest::addColumn<QByteArray>("field");
    // The rows sit where the field has to grow: 127 is the last length that fits one octet, while
    // 128 needs the prefix 81 and then 80. From there each further octet of length raises the
    // prefix by one.
    QTest::newRow("127") << 127ULL << QByteArray::fromHex("7f");
    QTest::newRow("128") << 128ULL << QByteArray::fromHex("8180");
    QTest::newRow("256") << 256ULL << QByteArray::fromHex("820100");
    QTest::newRow("65536") << 65536ULL << QByteArray::fromHex("83010000");
    QTest::newRow("16777216") << 16777216ULL << QByteArray::fromHex("8401000000");
}

void TestOpgAsn::lengthOctets()
{
    QFETCH(qulonglong, length);
    QFETCH(QByteArray, field);
    QCOMPARE(OPGASNCalcLengthBytes(length), long(field.size()));
    // A block that claims the length without holding it: only the header is written.
    OPGASNBlock* b = OPGASNAddSample(4, nullptr);
    b->contentLength = length;
    OPGASNUpdate(b);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(b->lengthOctets), b->lengthOctetCount), field);
    // The total is one identifier octet, the length field and the content: for 128 that is 1 + 2 +
    // 128 = 131.
    QCOMPARE(b->totalLength, 1 + field.size() + length);
    b->contentLength = 0;
    OPGASNDeleteBlock(b);
}

void TestOpgAsn::malformedTopLevel_data()
{
    QTest::addColumn<QByteArray>("input");
    // Refused for its form, not its size: 85 announces five length octets, and here all five are
    // zero.
    QTest::newRow("length 0x85") << QByteArray::fromHex("0485000000000001");
    QTest::newRow("length 0xff") << QByteArray::fromHex("04ff01");
    QTest::newRow("declared longer than given") << QByteArray::fromHex("040541");
    // 82 announces two length octets but only one follows, so the length itself cannot be read.
    QTest::newRow("long form cut off") << QByteArray::fromHex("048201");
    QTest::newRow("one octet") << QByteArray::fromHex("04");
    // The declared length is one more than a signed 32-bit integer can hold, so a parser that
    // narrows it could see a negative number.
    QTest::newRow("2^31 octets") << QByteArray::fromHex("048480000000");
}

void TestOpgAsn::malformedTopLevel()
{
    QFETCH(QByteArray, input);
    QVERIFY(!OPGASNAddByData(nullptr, u(input), input.size()));
    QCOMPARE(OPGASNCalcBlockLength(u(input), input.size()), 0L);
}

// The outer length of 9 covers three children of three octets, the last with the unusable length
// octet ff. Parsing keeps the children read so far instead of failing the whole tree, and the
// rebuilt root declares 6, not the original 9.
void TestOpgAsn::badThirdChildKeepsTwo()
{
    const QByteArray in = QByteArray::fromHex("300902010102010204ff01");
    OPGASNBlock* root = OPGASNAddByData(nullptr, u(in), in.size());
    QVERIFY(root);
    QCOMPARE(childCount(root), 2);
    QCOMPARE(build(root), QByteArray::fromHex("3006020101020102"));
    OPGASNDeleteBlock(root);
}

void TestOpgAsn::emptyAndIndefinite()
{
    const QByteArray empty = QByteArray::fromHex("3000");
    OPGASNBlock* a = OPGASNAddByData(nullptr, u(empty), empty.size());
    QVERIFY(a);
    QVERIFY(!a->firstChild && !a->lastChild);
    QCOMPARE(OPGASNGetDataLength(a), 0L);
    OPGASNDeleteBlock(a);

    // The length octet 80 is accepted but treated as no content: the following integer does not
    // become a child, and the measured length is just the two header octets.
    const QByteArray indefinite = QByteArray::fromHex("3080020101");
    OPGASNBlock* b = OPGASNAddByData(nullptr, u(indefinite), indefinite.size());
    QVERIFY(b);
    QCOMPARE(childCount(b), 0);
    QCOMPARE(OPGASNCalcBlockLength(u(indefinite), indefinite.size()), 2L);
    OPGASNDeleteBlock(b);
}

void TestOpgAsn::childAccessAndRemoval()
{
    const QByteArray in = QByteArray::fromHex("300c020101020102020103020104");
    OPGASNBlock* root = OPGASNAddByData(nullptr, u(in), in.size());
    QVERIFY(root);
    QVERIFY(!OPGASNGetChild(root, -1));
    QVERIFY(!OPGASNGetChild(root, 4));
    OPGASNBlock* integer = OPGASNGetChild(root, 0);
    QVERIFY(!OPGASNGetChild(integer, 0));
    QVERIFY(!OPGASNRemoveChild(root, 4));
    QVERIFY(!OPGASNRemoveChild(integer, 0));

    // The children start as 1, 2, 3, 4. Removing index 3 leaves 1, 2, 3; removing index 0 leaves
    // 2, 3; removing index 1 leaves 2 alone, so both end links must then be the same. Indexes
    // shift down after a removal, and both links must be null once the list is empty.
    QVERIFY(OPGASNRemoveChild(root, 3)); // the last
    QCOMPARE(content(root->lastChild->block), QByteArray("\x03"));
    QVERIFY(OPGASNRemoveChild(root, 0)); // the first
    QCOMPARE(content(root->firstChild->block), QByteArray("\x02"));
    QVERIFY(OPGASNRemoveChild(root, 1));
    QCOMPARE(root->firstChild, root->lastChild);
    QVERIFY(OPGASNRemoveChild(root, 0));
    QVERIFY(!root->firstChild && !root->lastChild);
    // Appending after emptying goes through the last link.
    OPGASNAddSample(5, root);
    QCOMPARE(build(root), QByteArray::fromHex("30020500"));
    OPGASNDeleteBlock(root);
}

void TestOpgAsn::buildChecksCapacity()
{
    const QByteArray in = QByteArray::fromHex("3003020105");
    OPGASNBlock* root = OPGASNAddByData(nullptr, u(in), in.size());
    unsigned char out[8] = {0};
    OPGASNUpdate(root);
    // The tree needs five octets, so a capacity of four must give 0.
    QCOMPARE(OPGASNBuildData(root, out, 4), 0L);
    QCOMPARE(OPGASNBuildData(nullptr, out, 8), 0L);
    // A change after the update leaves stale lengths; writing stays inside the buffer.
    OPGASNSetBlockData(OPGASNGetChild(root, 0), u(QByteArray(40, 'x')), 40);
    // The root still records five octets, so comparing only that total with the capacity would let
    // the 40 new octets through. The writer has to check the room as it goes.
    QCOMPARE(OPGASNBuildData(root, out, 5), 0L);
    OPGASNDeleteBlock(root);
}

void TestOpgAsn::handBuiltTree()
{
    OPGASNBlock* root = OPGASNAddStruct(0x30, nullptr);
    OPGASNBlock* inner = OPGASNAddStruct(0x31, root);
    QCOMPARE(inner->parent, root);
    OPGASNBlock* text = OPGASNAddSample(22, inner);
    // The temporary array is gone after this statement, yet the build below expects its octets, so
    // the block must keep its own copy.
    QVERIFY(OPGASNSetBlockData(text, u(QByteArray("ab")), 2));
    OPGASNBlock* loose = OPGASNAddSample(4, nullptr);
    QVERIFY(OPGASNSetBlockData(loose, u(QByteArray("xyz")), 3));
    // After a successful append the tree owns the block: only the root is deleted at the end.
    QVERIFY(OPGASNAppendChild(root, loose));
    // Before an update this is not the full content length. It reads 5, the size of 04 03 xyz
    // alone, while the built root declares 0b, or 11: six octets for the 31 block and five for the
    // 04 block.
    QCOMPARE(OPGASNGetDataLength(root), 5L);
    QCOMPARE(build(root), QByteArray::fromHex("300b3104160261620403") + QByteArray("xyz"));
    // Null data with length zero is a valid way to clear the content.
    QVERIFY(OPGASNSetBlockData(text, nullptr, 0));
    QVERIFY(!text->content);
    OPGASNDeleteBlock(root);
}

// Bit 0x20 of the identifier marks a constructed block: 0x30 has it and 0x02 does not. Structs
// need it, samples must lack it, and only constructed blocks take children while only primitive
// ones take data. A refused append leaves ownership with the caller, hence the separate deletes.
void TestOpgAsn::wrongKindsRefused()
{
    OPGASNBlock* prim = OPGASNAddSample(2, nullptr);
    OPGASNBlock* cons = OPGASNAddStruct(0x30, nullptr);
    QVERIFY(!OPGASNAddStruct(0x02, nullptr));
    QVERIFY(!OPGASNAddSample(0x30, nullptr));
    QVERIFY(!OPGASNAddStruct(0x30, prim));
    QVERIFY(!OPGASNAddSample(0x02, prim));
    QVERIFY(!OPGASNAppendChild(prim, cons));
    QVERIFY(!OPGASNAppendChild(nullptr, prim));
    QVERIFY(!OPGASNSetBlockData(cons, u(QByteArray("a")), 1));
    QVERIFY(!OPGASNSetBlockData(nullptr, u(QByteArray("a")), 1));
    const QByteArray in = QByteArray::fromHex("020101");
    QVERIFY(!OPGASNAddByData(prim, u(in), in.size()));
    QCOMPARE(OPGASNUpdate(nullptr), 0L);
    QCOMPARE(OPGASNGetBlockLength(nullptr), 0L);
    QCOMPARE(OPGASNGetDataLength(nullptr), 0L);
    OPGASNDeleteBlock(nullptr);
    OPGASNDeleteBlock(prim);
    OPGASNDeleteBlock(cons);
}

void TestOpgAsn::deepNestingStops()
{
    const QByteArray deep = nested(10000);
    OPGASNBlock* root = OPGASNAddByData(nullptr, u(deep), deep.size());
    QVERIFY(root);
    int depth = 1;
    // The root counts as depth 1, and the assignment in the condition steps to the first child
    // until there is none. With 10000 levels the parse still succeeds, but levels past the limit
    // are dropped.
    for (OPGASNBlock* b = root; (b = OPGASNGetChild(b, 0)); )
        ++depth;
    QCOMPARE(depth, OPGASN_MAX_DEPTH);
    OPGASNDeleteBlock(root);

    // Exactly the permitted depth must survive whole, which guards against an off-by-one in the
    // limit.
    const QByteArray fits = nested(OPGASN_MAX_DEPTH);
    root = OPGASNAddByData(nullptr, u(fits), fits.size());
    QVERIFY(root);
    depth = 1;
    for (OPGASNBlock* b = root; (b = OPGASNGetChild(b, 0)); )
        ++depth;
    QCOMPARE(depth, OPGASN_MAX_DEPTH);
    OPGASNDeleteBlock(root);
}

void TestOpgAsn::truncatedNeverOverreads()
{
    // Every prefix of a valid value is parsed from a heap copy of exactly that size,
    // so AddressSanitizer catches a read past it.
    const QByteArray full = QByteArray::fromHex("3082001a0201010403414243300b160568656c6c6f0302000118020101");
    for (int n = 0; n <= full.size(); ++n) {
        // malloc(0) may return null, so the empty case asks for one octet while the parser is
        // still told zero.
        unsigned char* copy = static_cast<unsigned char*>(malloc(size_t(qMax(n, 1))));
        memcpy(copy, full.constData(), size_t(n));
        OPGASNBlock* b = OPGASNAddByData(nullptr, copy, n);
        OPGASNCalcBlockLength(copy, n);
        if (b) {
            OPGASNUpdate(b);
            QVERIFY(OPGASNGetBlockLength(b) <= n);
        }
        OPGASNDeleteBlock(b);
        free(copy);
    }
}

void TestOpgAsn::times_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<int>("error");
    QTest::newRow("utc 1999 end") << 23 << QByteArray("991231235959Z") << 946684799LL << 0;
    // Two-digit years pivot at 50: 50 means 1950 and 49 means 2049.
    QTest::newRow("utc 1950") << 23 << QByteArray("500101000000Z") << -631152000LL << 0;
    QTest::newRow("utc 2049 end") << 23 << QByteArray("491231235959Z") << 2524607999LL << 0;
    QTest::newRow("utc without seconds") << 23 << QByteArray("2401011200Z") << 1704110400LL << 0;
    QTest::newRow("utc without zone") << 23 << QByteArray("240101000000") << 0LL << 1;
    // The offset is subtracted to reach UTC: 12:00 at +0800 is 04:00.
    QTest::newRow("gen with offset") << 24 << QByteArray("20240229120000+0800") << 1709179200LL << 0;
    QTest::newRow("gen fraction ignored") << 24 << QByteArray("20240101000000.123Z") << 1704067200LL << 0;
    // Proves that 2100 has no leap day; counting one would add 86400 seconds. The 1900 row does
    // the same before the epoch.
    QTest::newRow("gen 2101") << 24 << QByteArray("21010301000000Z") << 4139078400LL << 0;
    QTest::newRow("gen 1900") << 24 << QByteArray("19000301000000Z") << -2203891200LL << 0;
    QTest::newRow("gen zone +1300") << 24 << QByteArray("20240101000000+1300") << 0LL << 1;
    QTest::newRow("month 13") << 24 << QByteArray("20241301000000Z") << 0LL << 1;
    QTest::newRow("text after zone") << 24 << QByteArray("20240101000000Zx") << 0LL << 1;
    QTest::newRow("over-long text") << 24 << QByteArray("20240101000000.") + QByteArray(60, '1') + "Z" << 0LL << 1;
    // The literal is split so that the octal escape does not swallow the zeros after it, and the
    // explicit size of 16 keeps the text from ending at the embedded zero.
    QTest::newRow("zero inside") << 24 << QByteArray("2024010100\0" "0000Z", 16) << 0LL << 1;
    QTest::newRow("other identifier") << 4 << QByteArray("991231235959Z") << 0LL << 1;
}

void TestOpgAsn::times()
{
    QFETCH(int, tag);
    QFETCH(QByteArray, text);
    QFETCH(qlonglong, seconds);
    QFETCH(int, error);
    OPGASNBlock* b = timeBlock(uchar(tag), text);
    // Starts at a value neither outcome uses, so the call must write the flag on success as well.
    // The flag matters because failure returns 0, which is also a valid time.
    int err = -1;
    QCOMPARE(qlonglong(OPGASNGetTime(b, &err)), seconds);
    QCOMPARE(err, error);
    OPGASNGetTime(b, nullptr); // a null error pointer is allowed
    OPGASNDeleteBlock(b);
}

void TestOpgAsn::mypintFlags()
{
    const char* text = "12a";
    const char* p = text;
    int err = 0;
    // Reads two digits and advances the pointer past them; 12 exceeds the maximum of 10, so only
    // the flag reports it. Callers can chain several reads and test the flag once.
    QCOMPARE(mypint(&p, 2, 0, 10, &err), 12L); // out of range still returned
    QCOMPARE(err, 1);
    err = 0;
    QCOMPARE(mypint(&p, 1, 0, 9, &err), 0L);
    QCOMPARE(err, 1);
    QCOMPARE(p, text + 2); // left on the bad character
    p = text;
    QCOMPARE(mypint(&p, 2, 0, 99, &err), 12L);
    QCOMPARE(err, 1); // never cleared
}

void TestOpgAsn::bitString()
{
    OPGASNBlock* b = OPGASNAddSample(3, nullptr);
    OPGASNBitString bits = {};
    QVERIFY(!OPGASNGetBitStringData(b, &bits)); // no unused-bits octet yet
    // Two octets with six unused bits carry ten bits. The unused count is stored as the first
    // content octet, giving length 3 and content 06 ab c0.
    QVERIFY(OPGASNSetBitStringData(b, u(QByteArray("\xab\xc0", 2)), 2, 6));
    QCOMPARE(build(b), QByteArray::fromHex("030306abc0"));
    QVERIFY(OPGASNGetBitStringData(b, &bits));
    QCOMPARE(int(bits.unusedBits), 6);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(bits.data), int(bits.length)), QByteArray("\xab\xc0", 2));
    OPGASNBitString other = {0, 1, bits.data};
    QVERIFY(OPGASNSetBitStringDataEx(b, &other));
    QCOMPARE(build(b), QByteArray::fromHex("030200ab"));
    // The getter hands over a buffer the caller must release with free. It stays alive until here
    // because the second structure borrows it.
    free(bits.data);
    QVERIFY(!OPGASNSetBitStringDataEx(b, nullptr));
    OPGASNBlock* octets = OPGASNAddSample(4, nullptr);
    QVERIFY(!OPGASNSetBitStringData(octets, u(QByteArray("a")), 1, 0));
    QVERIFY(!OPGASNGetBitStringData(octets, &bits));
    OPGASNDeleteBlock(octets);
    OPGASNDeleteBlock(b);
}

void TestOpgAsn::oidToContent_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<bool>("ok");
    // The first two arcs share an octet: 1 * 40 + 2 = 42, or 2a. Later arcs use seven bits per
    // octet, with the high bit set on all but the last: 156 = 1 * 128 + 28 becomes 81 1c.
    QTest::newRow("sm2") << QByteArray("1.2.156.10197.1.501") << QByteArray::fromHex("2a811ccf55018375") << true;
    QTest::newRow("zero arc kept as 00 (fixed)") << QByteArray("1.2.0.5") << QByteArray::fromHex("2a0005") << true;
    QTest::newRow("bad character") << QByteArray("1.2.x") << QByteArray() << false;
    QTest::newRow("one arc") << QByteArray("1") << QByteArray() << false;
    // 2 * 40 + 48 = 128 no longer fits in seven bits, and a first subidentifier of several octets
    // is not supported in either direction.
    QTest::newRow("first subidentifier too big") << QByteArray("2.48") << QByteArray() << false;
    QTest::newRow("arc over 64 bits") << QByteArray("1.2.99999999999999999999") << QByteArray() << false;
    QTest::newRow("over-long text") << QByteArray("1.2") + QByteArray(".1234567890").repeated(30) << QByteArray()
                                    << false;
}

void TestOpgAsn::oidToContent()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, octets);
    QFETCH(bool, ok);
    unsigned char out[128];
    // Holds the capacity on entry and the number of octets written on success.
    long size = sizeof(out);
    QCOMPARE(OPGASNGetOIDData(text.constData(), out, &size), ok ? 1L : 0L);
    if (ok) {
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), int(size)), octets);
    }
    QCOMPARE(OPGASNGetOIDData(nullptr, out, &size), 0L);
}

void TestOpgAsn::contentToOid_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("sm2") << QByteArray::fromHex("2a811ccf55018375") << QByteArray("1.2.156.10197.1.501");
    QTest::newRow("rsa") << QByteArray::fromHex("2a864886f70d") << QByteArray("1.2.840.113549");
    QTest::newRow("sha256") << QByteArray::fromHex("608648016503040201") << QByteArray("2.16.840.1.101.3.4.2.1");
    // The last octet, 86, has its high bit set, so another should follow.
    QTest::newRow("cut off subidentifier") << QByteArray::fromHex("2a864886") << QByteArray();
    QTest::newRow("one octet") << QByteArray::fromHex("2a") << QByteArray();
    QTest::newRow("multi-octet first") << QByteArray::fromHex("810001") << QByteArray();
    // Each group decodes to 4294967295, so twelve of them with their dots, after "1.2", make 135
    // characters.
    QTest::newRow("text over 99 characters") << QByteArray::fromHex("2a") + QByteArray::fromHex("8fffffff7f").repeated(12)
                                             << QByteArray();
}

void TestOpgAsn::contentToOid()
{
    QFETCH(QByteArray, octets);
    QFETCH(QByteArray, text);
    char out[128];
    long size = sizeof(out);
    QCOMPARE(OPGASNGetOIDName(u(octets), octets.size(), out, &size), text.isEmpty() ? 0L : 1L);
    if (!text.isEmpty()) {
        QCOMPARE(QByteArray(out), text);
        // The reported size leaves out the terminator, although the capacity passed in must have
        // room for it.
        QCOMPARE(size, long(text.size()));
        // and back
        unsigned char back[128];
        long n = sizeof(back);
        QVERIFY(OPGASNGetOIDData(out, back, &n));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(back), int(n)), octets);
    }
}

void TestOpgAsn::oidSmallBufferStoresNothing()
{
    // Both answer 0 when nothing is stored (fixed: the bare form answered 1).
    unsigned char octets[8];
    memset(octets, 0xee, sizeof(octets));
    // One less than the eight octets this identifier needs. The fill value and the unchanged size
    // show that failure touches neither output.
    long size = 7;
    QCOMPARE(OPGASNGetOIDData("1.2.156.10197.1.501", octets, &size), 0L);
    QCOMPARE(size, 7L);
    QCOMPARE(int(octets[0]), 0xee);
    QCOMPARE(OPGASNGetOIDData("1.2", nullptr, &size), 0L);

    const QByteArray c = QByteArray::fromHex("2a864886f70d");
    char text[16];
    memset(text, 'z', sizeof(text));
    size = 14; // "1.2.840.113549" needs 15 with its terminator
    QCOMPARE(OPGASNGetOIDName(u(c), c.size(), text, &size), 0L);
    QCOMPARE(size, 14L);
    QCOMPARE(text[0], 'z');
    QCOMPARE(OPGASNGetOIDName(u(c), c.size(), nullptr, &size), 0L);
    QCOMPARE(OPGASNGetOIDName(u(c), c.size(), text, nullptr), 0L);
}

// Supplies a main with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestOpgAsn)
#include "tst_opgasn.moc"
