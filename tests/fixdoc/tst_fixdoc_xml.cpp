// The engine's XML reader: expat builds the same tree QXmlStreamReader built, writes back the
// same bytes, leaves what it does not read alike to Qt, and never reads outside the document.
#include "core/xmlnode.h"

#include "ofdbuilder.h"
#include "samples.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using namespace fixdoc;

namespace {

// The first difference between two trees as a path and a reason; empty when they are equal.
QString difference(const XNode& a, const XNode& b, const QString& at = QString())
{
    // The path grows by one qualified name for each level, for example /ofd:Page/ofd:Area, and is
    // passed down as the prefix for the children. A failing row therefore names the element where
    // the trees part.
    const QString here = at + QLatin1Char('/') + a.qname;
    if (a.qname != b.qname || a.name != b.name)
        return here + QStringLiteral(": name %1 / %2").arg(a.qname, b.qname);
    // The sizes are compared before the loop, so the same index is valid in both lists. Attributes
    // are compared by position: the same attributes in another order count as a difference,
    // because the order shows in the written bytes.
    if (a.attrs.size() != b.attrs.size())
        return here + QStringLiteral(": %1 / %2 attributes").arg(a.attrs.size()).arg(b.attrs.size());
    for (int i = 0; i < a.attrs.size(); ++i)
        if (a.attrs[i].qname != b.attrs[i].qname || a.attrs[i].value != b.attrs[i].value)
            return here
                   + QStringLiteral(": attribute %1=[%2] / %3=[%4]")
                         .arg(a.attrs[i].qname, a.attrs[i].value, b.attrs[i].qname, b.attrs[i].value);
    if (a.text != b.text)
        return here + QStringLiteral(": text [%1] / [%2]").arg(a.text, b.text);
    if (a.children.size() != b.children.size())
        return here + QStringLiteral(": %1 / %2 children").arg(a.children.size()).arg(b.children.size());
    for (size_t i = 0; i < a.children.size(); ++i) {
        // Goes depth first and returns at the first child that differs, so the report names the
        // earliest difference in document order. The recursion goes as deep as the trees do.
        const QString d = difference(a.children[i], b.children[i], here);
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

QByteArray encoded(const char* codec, const QString& text)
{
    // The name must be one that Qt has a codec for, since codecForName() returns null for others.
    // For the UTF-16 names the result starts with a byte-order mark.
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

// Builds that many elements inside one another, the root included, around one letter: a depth of 2
// gives <a><a>x</a></a>. It is used on both sides of the depth limit.
QByteArray nested(int depth) { return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth); }

} // namespace

// The Qt reader is the yardstick. parseXmlWithExpat() returns null for what it leaves alone, and
// parseXml() then has to give the Qt reader's tree or its error. The tests compare trees, written
// bytes and messages between these, then check the variant that hands out a list's entries, the
// attribute access of a node and the root name lookup. They share no state; the rows come from the
// _data functions.
class TestFixDocXml : public QObject {
    Q_OBJECT
private slots:
    void sameTreeBothWays_data();
    void sameTreeBothWays();
    void malformedFailsAsBefore_data();
    void malformedFailsAsBefore();
    void samplePartsReadAlike();
    void externalEntitiesNotRead();
    void listEntriesHandedOnce_data();
    void listEntriesHandedOnce();
    void attributesByLocalName_data();
    void attributesByLocalName();
    void rootNames_data();
    void rootNames();
};

void TestFixDocXml::sameTreeBothWays_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("byExpat"); // false: left to the Qt reader
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QTest::newRow("prefixes") << decl
                                     + "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Area>"
                                       "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area></ofd:Page>"
                              << true;
    QTest::newRow("no prefix") << QByteArray("<Page><Area><PhysicalBox>0 0 210 297</PhysicalBox></Area></Page>")
                               << true;
    // Mixes both kinds of quotes, an unprefixed and a prefixed attribute, and a child that
    // switches the default namespace off again with an empty declaration.
    QTest::newRow("default namespace and a prefixed attribute")
        << QByteArray("<Page xmlns=\"u\" xmlns:x=\"v\" Z=\"1\" x:A=\"2\" B='3'><x:Sub xmlns=\"\"/></Page>") << true;
    // Inside CDATA the tag and the entity stay as written, while the line end is still normalised:
    // the text becomes "one <b>&amp;", a line feed and " two".
    QTest::newRow("CDATA") << QByteArray("<a>one <![CDATA[<b>&amp;\r\n]]> two</a>") << true;
    // The same characters are given in decimal and in hexadecimal: 20013 is 4E2D and 25991 is
    // 6587. Line ends and tabs written as references have to survive in the attribute value,
    // unlike the literal ones in the row "line ends".
    QTest::newRow("entities and references") << QByteArray(
        "<a b=\"&lt;&gt;&amp;&quot;&apos;&#20013;&#x6587;&#10;&#13;&#9;\">&lt;&#x4E2D;&#25991;&#13;&#10;&amp;</a>")
                                             << true;
    QTest::newRow("Chinese text and names") << QByteArray("<文档 名称=\"第一页\">中文　文本</文档>") << true;
    QTest::newRow("Chinese prefixes") << QByteArray("<文:档 xmlns:文='u' 文:名称='1'><文:页/></文:档>") << true;
    QTest::newRow("quote and less-than in attributes")
        << QByteArray("<a x='say \"hi\"' y=\"1 &lt; 2 &quot;\"/>") << true;
    QTest::newRow("empty elements") << QByteArray("<a><b/><c></c><d> </d></a>") << true;
    QTest::newRow("comments and instructions")
        << QByteArray("<?pi before?><!-- c --><a><!-- in -->x<?pi in?>y</a><!-- after --><?pi after?>\n") << true;
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + decl + "<a>x</a>" << true;
    // Two marks, spaces and a word stand before the declaration. Both readers are expected to get
    // past them and give the tree.
    QTest::newRow("junk before the declaration") << "\xEF\xBB\xBF\xEF\xBB\xBF  junk" + decl + "<a>x</a>" << true;
    QTest::newRow("indentation and mixed text")
        << QByteArray("<a>\n  <b>1</b>\n  text\n  <c>\n    <d/>\n  </c>\n</a>\n") << true;
    // Literal line ends and tabs in an attribute value turn into spaces, with a carriage return
    // and line feed counting as one, so the value reads "x y z w v". In text each kind of line end
    // becomes a single line feed.
    QTest::newRow("line ends") << QByteArray("<a b='x\r\ny\tz\nw\rv'>l1\r\nl2\rl3\n</a>") << true;
    QTest::newRow("Latin-1") << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><a b='\xe9'>caf\xe9</a>")
                             << true;
    QTest::newRow("UTF-16 with a byte-order mark")
        << encoded("UTF-16LE", QStringLiteral("\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"中\">文</a>"))
        << true;
    // The codec writes the mark itself.
    QTest::newRow("UTF-16BE with a byte-order mark")
        << encoded("UTF-16BE", QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"中\">文</a>")) << true;
    QTest::newRow("UTF-16BE with a second byte-order mark")
        << encoded("UTF-16BE", QStringLiteral("\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"中\">文</a>"))
        << true;
    QTest::newRow("UTF-16BE with a byte-order mark, no declaration")
        << encoded("UTF-16BE", QStringLiteral("<a b=\"中\">文</a>")) << true;
    QTest::newRow("UTF-16LE with a byte-order mark, no declaration")
        << encoded("UTF-16LE", QStringLiteral("<a b=\"中\">文</a>")) << true;
    QTest::newRow("standalone") << QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>") << true;
    // Expat has UTF-8, UTF-16, Latin-1 and ASCII built in but no Chinese encodings, so this row
    // and the next are left to the Qt reader. The last two characters lie outside the basic plane
    // and take four bytes each in GB18030.
    QTest::newRow("GB18030") << encoded("GB18030", QStringLiteral("<?xml version=\"1.0\" encoding=\"GB18030\"?>"
                                                                  "<a b=\"第一页\">中文𠀀</a>"))
                             << false;
    QTest::newRow("GBK") << encoded("GBK", QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><a>中文</a>"))
                         << false;
    // Expat does not know the name without its hyphen, though the bytes are plain UTF-8. The Qt
    // reader accepts the name.
    QTest::newRow("encoding name without a hyphen")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf8\"?><a>\xe4\xb8\xad</a>") << false;
    // The byte E9 is not ASCII, so expat refuses what the declaration promises, while the Qt
    // reader still gives a tree.
    QTest::newRow("ASCII declared, other bytes")
        << QByteArray("<?xml version='1.0' encoding='US-ASCII'?><a>\xe9</a>") << false;
    // The entity's value contains markup, so expanding it adds a child element as well as text.
    // Such a document is left to the Qt reader.
    QTest::newRow("internal entity") << QByteArray("<!DOCTYPE a [<!ENTITY e 'v<b/>w'>]><a>&e;</a>") << false;
    QTest::newRow("attribute local name starting with a digit") << QByteArray("<a x:1='2'/>") << false;
    // Still within the depth limit and read by expat. The row with 201 levels in
    // malformedFailsAsBefore_data() is past it.
    QTest::newRow("199 levels") << nested(199) << true;
    // About 280,000 bytes in one text. Expat may report a long text in several pieces, and these
    // have to be joined without loss.
    QTest::newRow("large text") << "<a>" + QByteArray("0 1.5 M 2 3 L ").repeated(20000) + "</a>" << true;
    // There are 1500 different element names, and 300 attribute names used five times each, next
    // to one that repeats throughout. Entry 301 is <n301 a1='v2107' b='v'/>. A mix-up between
    // stored names would show in the comparison.
    QTest::newRow("many names") << [] {
        QByteArray x = "<r>";
        for (int i = 0; i < 1500; ++i)
            x += "<n" + QByteArray::number(i) + " a" + QByteArray::number(i % 300) + "='v" + QByteArray::number(i * 7)
                 + "' b='v'/>";
        return x + "</r>";
    }() << true;
}

// Both readers give the same tree, and it is written back to the same bytes.
void TestFixDocXml::sameTreeBothWays()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, byExpat);
    QString qtError, error;
    // If the reference reader fails, the row itself is unfit and the test stops there.
    const auto reference = parseXmlWithQt(xml, &qtError);
    QVERIFY2(reference, qPrintable(qtError));
    // Checked in both directions. A document that expat should read but leaves alone fails here,
    // although parseXml() would still give the right tree through Qt, and so does one that it
    // should leave alone but reads.
    QCOMPARE(bool(parseXmlWithExpat(xml)), byExpat);
    const auto tree = parseXml(xml, &error);
    QVERIFY2(tree, qPrintable(error));
    // Compared with an empty string rather than tested for emptiness, so that a failure prints the
    // path and the reason.
    QCOMPARE(difference(*tree, *reference), QString());
    QCOMPARE(writeXml(*tree), writeXml(*reference));
}

void TestFixDocXml::malformedFailsAsBefore_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error"); // a part of the message
    QTest::newRow("unclosed") << QByteArray("<a><b></b>") << "第 1 行";
    // The wrong closing tag is on the second line, and the message must say so; the unclosed
    // document above has just one line and is reported there.
    QTest::newRow("mismatched") << QByteArray("<a>\n<b></c></a>") << "第 2 行";
    QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>") << "nbsp";
    QTest::newRow("bad character reference") << QByteArray("<a>&#0;</a>") << "XML";
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><a><b x=\"1") << "XML";
    QTest::newRow("two roots") << QByteArray("<a/><b/>") << "XML";
    QTest::newRow("text after the root") << QByteArray("<a/>x") << "XML";
    QTest::newRow("repeated attribute") << QByteArray("<a b='1' b='2'/>") << "b";
    // D6 opens a two-byte sequence in UTF-8, but D0 cannot continue it, so the bytes break the
    // declared encoding.
    QTest::newRow("invalid UTF-8") << QByteArray("<?xml version='1.0' encoding='UTF-8'?><a>\xd6\xd0</a>") << "XML";
    QTest::newRow("version 1.1") << QByteArray("<?xml version='1.1'?><a/>") << "XML";
    QTest::newRow("two colons in a name") << QByteArray("<a:b:c/>") << "XML";
    // For an element this is an error, whereas sameTreeBothWays_data() has an attribute whose
    // local name starts with a digit, and that one is read.
    QTest::newRow("local name starting with a digit") << QByteArray("<a:1b/>") << "XML";
    QTest::newRow("colon in an instruction's target") << QByteArray("<a><?x:y z?></a>") << "XML";
    QTest::newRow("201 levels") << nested(201) << "嵌套过深";
    QTest::newRow("unknown encoding") << QByteArray("<?xml version='1.0' encoding='no-such'?><a/>") << "no-such";
    // Text without any markup gets the same message as empty input below.
    QTest::newRow("no markup") << QByteArray("just text") << "为空";
    QTest::newRow("empty") << QByteArray() << "为空";
}

// Malformed input gives a null tree and the message the Qt reader gave.
void TestFixDocXml::malformedFailsAsBefore()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    QString qtError, got;
    QVERIFY(!parseXmlWithQt(xml, &qtError));
    QVERIFY(!parseXml(xml, &got));
    // The whole message must equal the Qt reader's, line number included. The next check looks for
    // the expected part, so that two equal messages saying nothing useful do not pass.
    QCOMPARE(got, qtError);
    QVERIFY2(got.contains(error), qPrintable(got));
    QString listError;
    // The variant that hands out a list has to fail with the same message. The list it is told to
    // look for, "b", does occur in some rows, such as "unclosed", so the failure can come after
    // the list was met.
    QVERIFY(!parseXmlWithoutList(xml, &listError, QStringLiteral("b"), [](const XNode&) {}));
    QCOMPARE(listError, qtError);
}

// Every XML part of the real samples is read alike by both readers, expat doing the work.
void TestFixDocXml::samplePartsReadAlike()
{
    FV_REQUIRE_SAMPLES();
    int parts = 0;
    const QDir dir(fvSample(QStringLiteral("ofd")));
    for (const QString& file : dir.entryList({QStringLiteral("*.ofd")})) {
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const auto& part : OfdBuilder::unzip(f.readAll())) {
            if (!part.first.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                continue;
            const QString where = file + QLatin1Char(' ') + part.first;
            const auto reference = parseXmlWithQt(part.second, nullptr);
            // Calls expat's reader directly. Through parseXml() a part left to Qt would go
            // unnoticed, and the test would then compare the Qt reader with itself.
            const auto tree = parseXmlWithExpat(part.second);
            QVERIFY2(reference && tree, qPrintable(where));
            QVERIFY2(difference(*tree, *reference).isEmpty(), qPrintable(where + difference(*tree, *reference)));
            QVERIFY2(writeXml(*tree) == writeXml(*reference), qPrintable(where));
            ++parts;
        }
    }
    // Without a minimum the test would pass on an empty folder, where the loops compare nothing.
    QVERIFY(parts > 50);
}

// A document type declaration naming files gets none of them read, by either reader.
void TestFixDocXml::externalEntitiesNotRead()
{
    QTemporaryDir dir;
    // Two ways of pulling in a file are tried: an entity naming this text file, and a parameter
    // entity naming a declaration file that defines another one. Both contain the same mark, so
    // finding it in any result would show that a file was read.
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET-MARK");
    secret.close();
    QFile dtd(dir.filePath(QStringLiteral("outer.dtd")));
    QVERIFY(dtd.open(QIODevice::WriteOnly));
    dtd.write("<!ENTITY inner 'SECRET-MARK'>");
    dtd.close();
    const QByteArray url = QUrl::fromLocalFile(dir.path()).toEncoded();
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY ext SYSTEM \"" + url
                           + "/secret.txt\">\n<!ENTITY % outer SYSTEM \"" + url + "/outer.dtd\">\n%outer;\n]>\n"
                           + "<a b=\"x\">[&ext;]</a>";
    // Expat's reader does not take this document, so what parseXml() returns below comes from the
    // Qt reader.
    QVERIFY(!parseXmlWithExpat(xml));
    QString error;
    const auto tree = parseXml(xml, &error);
    // Either outcome is accepted, a tree or an error. What counts is that the mark appears in
    // neither the written tree, the root's text nor the message.
    if (tree) {
        QVERIFY(!writeXml(*tree).contains("SECRET-MARK"));
        QVERIFY(!tree->text.contains(QLatin1String("SECRET")));
    } else {
        QVERIFY(!error.contains(QLatin1String("SECRET")));
    }
}

void TestFixDocXml::listEntriesHandedOnce_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("entries"); // name and ID of each entry handed out
    QTest::addColumn<int>("keptChildren");    // of the root, the emptied list among them
    const QByteArray head =
        "<ofd:Document xmlns:ofd=\"u\"><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID></ofd:CommonData>";
    // The entries differ on purpose: one is empty, one has nested children, one has another name
    // and a text. All three must be handed out, whatever their name, and the line breaks between
    // them must not stay behind as the list's text.
    const QByteArray list =
        "<ofd:Pages>\n <ofd:Page ID=\"1\" BaseLoc=\"a\"/>\n <ofd:Page ID=\"2\"><ofd:Deep><x/></ofd:Deep>"
        "</ofd:Page>\n <ofd:Other ID=\"3\">t</ofd:Other>\n</ofd:Pages>";
    const QStringList all{QStringLiteral("Page 1"), QStringLiteral("Page 2"), QStringLiteral("Other 3")};
    QTest::newRow("read by expat") << head + list + "<ofd:Outlines/></ofd:Document>" << all << 3;
    // Expat gives up past the list; the Qt reader reads again and must not hand the entries twice.
    QTest::newRow("left to Qt after the list") << "<?xml version='1.0' encoding='US-ASCII'?>" + head + list
                                                      + "<ofd:Outlines>\xe9</ofd:Outlines></ofd:Document>"
                                               << all << 3;
    // The root keeps three children: the common data, the first list emptied and the second list
    // whole. The second list's entries are not handed out, so the expected names are the same as
    // in the first row.
    QTest::newRow("second list kept") << head + list + list + "</ofd:Document>" << all << 3;
    QTest::newRow("GB18030") << encoded("GB18030",
                                        QString::fromUtf8("<?xml version='1.0' encoding='GB18030'?>" + head + list
                                                          + "<ofd:Outlines>中</ofd:Outlines></ofd:Document>"))
                             << all << 3;
}

// Entries of a light parse's list are handed out once each, in order, and not kept.
void TestFixDocXml::listEntriesHandedOnce()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, entries);
    QFETCH(int, keptChildren);
    QStringList handed;
    QString error;
    const auto tree = parseXmlWithoutList(xml, &error, QStringLiteral("Pages"), [&handed](const XNode& entry) {
        // An entry is handed out with its name and attributes but without its children or text,
        // even for the entry that has nested elements. A failure here returns from the callback
        // alone; it is recorded, and the parse goes on.
        QVERIFY(entry.children.empty() && entry.text.isEmpty());
        handed << entry.name + QLatin1Char(' ') + entry.attr(QStringLiteral("ID"));
    });
    QVERIFY2(tree, qPrintable(error));
    QCOMPARE(handed, entries);
    QCOMPARE(int(tree->children.size()), keptChildren);
    const XNode* pages = tree->child(QStringLiteral("Pages"));
    QVERIFY(pages && pages->children.empty() && pages->text.isEmpty());
    // The rest of the tree is what a full parse gives.
    const auto full = parseXmlWithQt(xml, nullptr);
    QVERIFY(full);
    // The first and last children of the root are compared with a full parse. The emptied list is
    // in the middle in every row and is the one place where the trees are meant to differ. In the
    // row with two lists the last child is the one kept whole.
    QCOMPARE(difference(tree->children.front(), full->children.front()), QString());
    QCOMPARE(difference(tree->children.back(), full->children.back()), QString());
}

void TestFixDocXml::attributesByLocalName_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("value"); // of attribute "ID"; null: none
    QTest::newRow("plain") << QByteArray("<a X='0' ID='1'/>") << "1";
    // The first match in document order wins, so the prefixed attribute's 2 is found and not the 3
    // after it.
    QTest::newRow("prefixed") << QByteArray("<a ofd:ID='2' ID='3'/>") << "2";
    // All three names end in ID, but the match is on the whole local name after the colon, so none
    // of them counts.
    QTest::newRow("longer names ending alike") << QByteArray("<a PID='4' ofd:XID='5' ofdID='6'/>") << QString();
    // The declaration has the local name ID and comes first, yet it is passed over and the real
    // attribute's 7 is found.
    QTest::newRow("declaration named alike") << QByteArray("<a xmlns:ID='u' ID='7'/>") << "7";
    QTest::newRow("name starting with xmlns") << QByteArray("<a xmlnsID='8'/>") << QString();
    // An attribute that is present but empty. The value is empty but not null, which is how the
    // test tells it from a missing one.
    QTest::newRow("empty value") << QByteArray("<a ID=''/>") << "";
}

// Attributes are found by local name whatever their prefix; namespace declarations never.
void TestFixDocXml::attributesByLocalName()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, value);
    auto tree = parseXml(xml, nullptr);
    QVERIFY(tree);
    const QString id = QStringLiteral("ID");
    QCOMPARE(tree->hasAttr(id), !value.isNull());
    QCOMPARE(tree->attr(id), value);
    // The fallback is for a missing attribute; an empty value is returned as it is.
    QCOMPARE(tree->attr(id, QStringLiteral("none")), value.isNull() ? QStringLiteral("none") : value);
    const int count = tree->attrs.size();
    tree->setAttr(id, QStringLiteral("new"));
    QCOMPARE(tree->attr(id), QStringLiteral("new"));
    // Setting overwrites the attribute that attr() found, whatever its prefix, and adds one just
    // where none matched. In the prefixed row the count stays at 2; in the row with longer names
    // it goes from 3 to 4.
    QCOMPARE(tree->attrs.size(), count + (value.isNull() ? 1 : 0));
    // One call has to remove every match. In the prefixed row there are two, and with one of them
    // left hasAttr() would still be true.
    tree->removeAttr(id);
    QVERIFY(!tree->hasAttr(id));
}

void TestFixDocXml::rootNames_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("root"); // empty: not well-formed
    QTest::newRow("prefixed") << QByteArray("<?xml version='1.0'?>\n<ofd:Page xmlns:ofd='u'><ofd:Area/></ofd:Page>")
                              << "ofd:Page";
    // The prefix is part of the returned name, and it does not have to be declared.
    QTest::newRow("undeclared prefix") << QByteArray("<x:Res><x:Font/></x:Res>") << "x:Res";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF<Page/>") << "Page";
    QTest::newRow("GB18030") << encoded("GB18030", QStringLiteral("<?xml version='1.0' encoding='GB18030'?><签名/>"))
                             << "签名";
    QTest::newRow("internal entity") << QByteArray("<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>") << "a";
    // Gives no root name, although parseXml() does get past junk that stands before a declaration.
    QTest::newRow("junk before the markup") << QByteArray("junk<a/>") << QString();
    // The root's start tag is fine and the error comes later. The name must still be withheld, so
    // the lookup cannot stop at the first tag; the next row repeats this with a bad name further
    // in.
    QTest::newRow("malformed past the root") << QByteArray("<a><b></a>") << QString();
    QTest::newRow("two colons deep inside") << QByteArray("<a><b:c:d/></a>") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

// A part's root is named only when the whole part is well-formed, as the Qt reader judged it.
void TestFixDocXml::rootNames()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, root);
    QCOMPARE(xmlRootName(xml), root);
}

// Nothing here draws or uses a font, so an application object without GUI support is enough and
// the test needs no display.
QTEST_GUILESS_MAIN(TestFixDocXml)
#include "tst_fixdoc_xml.moc"
