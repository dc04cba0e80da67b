/*
 * Collects pages, fonts, images, templates and signatures as XML fragments and bytes, and turns
 * them into an OFD zip only when asked. The add methods just record; entries() lays the parts out
 * under Doc_0/, writes the signature parts over them, then applies replacements and removals, and
 * build() zips the result. multiDocument() runs entries() on several builders and moves each one's
 * Doc_0/ parts to a directory of its own. Text from callers goes into the XML unescaped, so it
 * must already be valid markup. The free functions at the end fill builders with ready-made
 * content through the same methods.
 */
#include "ofdbuilder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCryptographicHash>

static const char* kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

int OfdBuilder::addPage(const QString& objectsXml, const QSizeF& mm)
{
    // Page and layer take consecutive numbers from one counter that starts at 1000: the first page
    // is 1001 with layer 1002, the next page 1003. IDs that callers choose themselves are not
    // checked against it.
    const int id = ++m_nextId;
    const int layer = ++m_nextId;
    m_pages << qMakePair(id, QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 %1 %2</ofd:PhysicalBox></ofd:Area>"
                                            "<ofd:Content><ofd:Layer ID=\"%3\">%4</ofd:Layer></ofd:Content>")
                                 .arg(mm.width()).arg(mm.height()).arg(layer).arg(objectsXml));
    return id;
}

int OfdBuilder::addRawPage(const QString& inner)
{
    // Only the page is numbered here; layers inside `inner` carry whatever IDs the caller wrote.
    const int id = ++m_nextId;
    m_pages << qMakePair(id, inner);
    return id;
}

void OfdBuilder::addFont(int id, const QString& name, const QByteArray& program, const QString& family)
{
    // Name and family go in through one arg() call, which substitutes both at once, so a "%1"
    // inside the name is not taken for a placeholder.
    QString xml = QStringLiteral("<ofd:Font ID=\"%1\" FontName=\"%2\"%3").arg(id).arg(name,
        family.isEmpty() ? QString() : QStringLiteral(" FamilyName=\"%1\"").arg(family));
    if (program.isEmpty()) {
        xml += QStringLiteral("/>");
    } else {
        const QString file = QStringLiteral("font_%1.ttf").arg(id);
        // The file is named after the ID, font_4.ttf for ID 4, so a second program under the same
        // ID replaces the first.
        m_res[file] = program;
        xml += QStringLiteral("><ofd:FontFile>%1</ofd:FontFile></ofd:Font>").arg(file);
    }
    m_fonts << qMakePair(id, xml);
}

void OfdBuilder::addSystemFont(int id, const QString& name, bool bold, bool italic)
{
    m_fonts << qMakePair(id, QStringLiteral("<ofd:Font ID=\"%1\" FontName=\"%2\" Bold=\"%3\" Italic=\"%4\"/>")
                                 .arg(id)
                                 .arg(name, QLatin1String(bold ? "true" : "false"), QLatin1String(italic ? "true" : "false")));
}

void OfdBuilder::addImage(int id, const QByteArray& data, const QString& format)
{
    const QString file = QStringLiteral("image_%1.%2").arg(id).arg(format.toLower());
    // Null data still lists the image but stores no file, which gives a package whose MediaFile
    // points at nothing; empty data that is not null is stored as an empty file.
    if (!data.isNull())
        m_res[file] = data;
    m_imagesXml += QStringLiteral("<ofd:MultiMedia ID=\"%1\" Type=\"Image\" Format=\"%2\"><ofd:MediaFile>%3</ofd:MediaFile></ofd:MultiMedia>")
                       .arg(id).arg(format, file);
}

void OfdBuilder::addTemplate(int id, const QString& objectsXml, const QString& zorder)
{
    m_templates << qMakePair(id, qMakePair(objectsXml, zorder));
}

void OfdBuilder::addSignature(int pageId, const QRectF& b, const QByteArray& value, const QString& company,
                              const QString& date)
{
    // Only recorded here: the digests need the finished parts, which first exist in entries().
    m_sigs << Sig{pageId, b, value, company, date};
}

static QByteArray xmlDoc(const QString& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body.toUtf8();
}

QMap<QString, QByteArray> OfdBuilder::entries() const
{
    QMap<QString, QByteArray> e;
    // An empty m_infoXml means the default DocInfo, so setDocInfoXml() with an empty string
    // changes nothing.
    QString info = m_infoXml.isEmpty() ? QStringLiteral("<ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID>"
                                                        "<ofd:Title>Test</ofd:Title></ofd:DocInfo>")
                                       : m_infoXml;
    QString sigRef = m_sigs.isEmpty() ? QString() : QStringLiteral("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
    e["OFD.xml"] = xmlDoc(QStringLiteral("<ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody>%2"
                                         "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>%3</ofd:DocBody></ofd:OFD>")
                              .arg(QLatin1String(kNs), info, sigRef));
    QString fonts;
    for (const auto& f : m_fonts)
        fonts += f.second;
    // BaseLoc makes the font and image file names relative to Doc_0/Res/, where the loop over
    // m_res puts them.
    QString res = QStringLiteral("<ofd:Res %1 BaseLoc=\"Res\">").arg(QLatin1String(kNs));
    if (!fonts.isEmpty())
        res += QStringLiteral("<ofd:Fonts>%1</ofd:Fonts>").arg(fonts);
    if (!m_imagesXml.isEmpty())
        res += QStringLiteral("<ofd:MultiMedias>%1</ofd:MultiMedias>").arg(m_imagesXml);
    res += m_resXml + QStringLiteral("</ofd:Res>");
    e["Doc_0/PublicRes.xml"] = xmlDoc(res);
    for (auto it = m_res.constBegin(); it != m_res.constEnd(); ++it)
        e["Doc_0/Res/" + it.key()] = it.value();
    QString tpls, pages;
    for (const auto& t : m_templates) {
        tpls += QStringLiteral("<ofd:TemplatePage ID=\"%1\" ZOrder=\"%2\" BaseLoc=\"Tpls/Tpl_%1/Content.xml\"/>")
                    .arg(t.first).arg(t.second.second);
        // The template's layer ID is derived from the template's own, 50007 for template 7, and
        // does not use up a number of the page counter.
        e[QStringLiteral("Doc_0/Tpls/Tpl_%1/Content.xml").arg(t.first)] =
            xmlDoc(QStringLiteral("<ofd:Page %1><ofd:Content><ofd:Layer ID=\"%2\">%3</ofd:Layer></ofd:Content></ofd:Page>")
                       .arg(QLatin1String(kNs)).arg(t.first + 50000).arg(t.second.first));
    }
    // Directories count from 0 in the order pages were added, while IDs come from the counter: the
    // first page is ID 1001 in Page_0.
    for (int i = 0; i < m_pages.size(); ++i) {
        pages += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(m_pages[i].first).arg(i);
        e[QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i)] =
            xmlDoc(QStringLiteral("<ofd:Page %1>%2</ofd:Page>").arg(QLatin1String(kNs), m_pages[i].second));
    }
    // MaxUnitID leaves 100 numbers above the counter: with one page from addPage() the counter
    // stands at 1002 and 1102 is written. m_docXml follows the pages in the order its pieces were
    // added.
    e["Doc_0/Document.xml"] = xmlDoc(
        QStringLiteral("<ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>%2</ofd:MaxUnitID><ofd:PageArea>"
                       "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                       "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>%3</ofd:CommonData><ofd:Pages>%4</ofd:Pages>%5</ofd:Document>")
            .arg(QLatin1String(kNs)).arg(m_nextId + 100).arg(tpls, pages, m_docXml));
    if (!m_sigs.isEmpty()) {
        // The references are gathered before a signature part enters `e`, so no signature lists
        // itself or another, and all of them share one list. Overrides come later still: a part
        // changed by setEntry() keeps the digest of its generated bytes, and one that setEntry()
        // adds has no reference.
        QString list = QStringLiteral("<ofd:Signatures %1>").arg(QLatin1String(kNs));
        QString refs;
        for (auto it = e.constBegin(); it != e.constEnd(); ++it)
            refs += QStringLiteral("<ofd:Reference FileRef=\"/%1\"><ofd:CheckValue>%2</ofd:CheckValue></ofd:Reference>")
                        .arg(it.key(), QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toBase64()));
        for (int i = 0; i < m_sigs.size(); ++i) {
            const Sig& s = m_sigs[i];
            list += QStringLiteral("<ofd:Signature ID=\"%1\" Type=\"Seal\" BaseLoc=\"Sign_%2/Signature.xml\"/>").arg(i + 1).arg(i);
            // The first arg() call fills %1 to %4 together; the single calls after it fill %5 to
            // %10 in rising order, so their sequence must match the numbering.
            e[QStringLiteral("Doc_0/Signs/Sign_%1/Signature.xml").arg(i)] = xmlDoc(QStringLiteral(
                "<ofd:Signature %1><ofd:SignedInfo><ofd:Provider ProviderName=\"test\" Company=\"%2\" Version=\"1.0\"/>"
                "<ofd:SignatureMethod>1.2.156.10197.1.501</ofd:SignatureMethod><ofd:SignatureDateTime>%3</ofd:SignatureDateTime>"
                "<ofd:References CheckMethod=\"SHA256\">%4</ofd:References>"
                "<ofd:StampAnnot ID=\"%5\" PageRef=\"%6\" Boundary=\"%7 %8 %9 %10\"/></ofd:SignedInfo>"
                "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>")
                .arg(QLatin1String(kNs), s.company, s.date, refs).arg(90000 + i).arg(s.pageId)
                .arg(s.box.x()).arg(s.box.y()).arg(s.box.width()).arg(s.box.height()));
            e[QStringLiteral("Doc_0/Signs/Sign_%1/SignedValue.dat").arg(i)] = s.value;
        }
        e["Doc_0/Signs/Signatures.xml"] = xmlDoc(list + QStringLiteral("</ofd:Signatures>"));
    }
    // Runs after everything is generated, so an override wins over a generated part and may also
    // add a new one. Null removes, whereas an empty value that is not null stores an empty entry.
    for (auto it = m_overrides.constBegin(); it != m_overrides.constEnd(); ++it) {
        if (it.value().isNull())
            e.remove(it.key());
        else
            e[it.key()] = it.value();
    }
    // Removals come last, so removeEntry() beats setEntry() for the same name whichever was called
    // first.
    for (const QString& r : m_removed)
        e.remove(r);
    return e;
}

QByteArray OfdBuilder::build() const
{
    // The map sorts by name, so the zip holds the Doc_0/ parts before OFD.xml.
    const QMap<QString, QByteArray> e = entries();
    QList<QPair<QString, QByteArray>> list;
    for (auto it = e.constBegin(); it != e.constEnd(); ++it)
        list << qMakePair(it.key(), it.value());
    return zip(list);
}

// Each body's main parts go to Doc_<i>/ and each version's to Doc_<i>/Ver_<n>/, and one OFD.xml is
// pieced together from the DocBody elements. The builders behind the pointers must be alive and
// filled by now, as their entries() are generated here.
QByteArray OfdBuilder::multiDocument(const QList<Body>& bodies)
{
    QList<QPair<QString, QByteArray>> out;
    QString ofd;
    for (int i = 0; i < bodies.size(); ++i) {
        const QString dir = QStringLiteral("Doc_%1/").arg(i);
        const QMap<QString, QByteArray> e = bodies[i].doc->entries();
        // Only parts under Doc_0/ move; mid(6) cuts that prefix, so "Doc_0/Document.xml" of the
        // second body becomes "Doc_1/Document.xml". The builder's own OFD.xml is left out and used
        // below for its DocBody.
        for (auto it = e.constBegin(); it != e.constEnd(); ++it)
            if (it.key().startsWith(QLatin1String("Doc_0/")))
                out << qMakePair(dir + it.key().mid(6), it.value());
        const QString own = QString::fromUtf8(e.value(QStringLiteral("OFD.xml")));
        const int from = own.indexOf(QLatin1String("<ofd:DocBody>"));
        const int to = own.indexOf(QLatin1String("</ofd:DocBody>"));
        // Takes the opening tag and content but not the closing tag, which is put back once the
        // versions are in. The replacement redirects DocRoot and Signatures to the new directory.
        QString body = own.mid(from, to - from);
        body.replace(QLatin1String("Doc_0/"), dir);
        QString versions;
        for (const auto& v : bodies[i].versions) {
            const QString vdir = dir + QStringLiteral("Ver_%1/").arg(v.first);
            QString files;
            const QMap<QString, QByteArray> ve = v.second->entries();
            for (auto it = ve.constBegin(); it != ve.constEnd(); ++it)
                if (it.key().startsWith(QLatin1String("Doc_0/"))) {
                    out << qMakePair(vdir + it.key().mid(6), it.value());
                    // The ID is one more than the File elements already in the list, so they count
                    // 1, 2, 3. Paths are relative to the version's directory, where DocVersion.xml
                    // also sits.
                    files += QStringLiteral("<ofd:File ID=\"%1\">%2</ofd:File>").arg(files.count(QLatin1String("<ofd:File ")) + 1)
                                 .arg(it.key().mid(6));
                }
            out << qMakePair(vdir + QStringLiteral("DocVersion.xml"),
                             xmlDoc(QStringLiteral("<ofd:DocVersion %1 ID=\"%2\" Version=\"%2\"><ofd:FileList>%3</ofd:FileList>"
                                                   "<ofd:DocRoot>Document.xml</ofd:DocRoot></ofd:DocVersion>")
                                        .arg(QLatin1String(kNs)).arg(v.first).arg(files)));
            versions += QStringLiteral("<ofd:Version ID=\"%1\" Index=\"%1\"%2 BaseLoc=\"%3DocVersion.xml\"/>")
                            .arg(v.first)
                            .arg(v.first == bodies[i].current ? QStringLiteral(" Current=\"true\"") : QString(), vdir);
        }
        if (!versions.isEmpty()) {
            // 14 is the length of the closing DocRoot tag, so Versions lands directly after it and
            // ahead of Signatures.
            const int at = body.indexOf(QLatin1String("</ofd:DocRoot>")) + 14;
            body.insert(at, QStringLiteral("<ofd:Versions>%1</ofd:Versions>").arg(versions));
        }
        ofd += body + QStringLiteral("</ofd:DocBody>");
    }
    // OFD.xml can be written only after the loop has gathered every body; prepending still makes
    // it the package's first entry.
    out.prepend(qMakePair(QStringLiteral("OFD.xml"),
                          xmlDoc(QStringLiteral("<ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">%2</ofd:OFD>")
                                     .arg(QLatin1String(kNs), ofd))));
    return zip(out);
}

QByteArray OfdBuilder::zip(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QuaZip z(&buf);
    // Set before entries are written, so that names outside ASCII are stored as UTF-8.
    z.setUtf8Enabled(true);
    z.open(QuaZip::mdCreate);
    for (const auto& en : entries) {
        QuaZipFile f(&z);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(en.first));
        f.write(en.second);
        f.close();
    }
    // Closing writes the zip's central directory, without which `out` could not be read back.
    z.close();
    return out;
}

QList<QPair<QString, QByteArray>> OfdBuilder::unzip(const QByteArray& zip)
{
    QList<QPair<QString, QByteArray>> out;
    // QBuffer works on a non-const array, hence the copy of the argument.
    QByteArray copy = zip;
    QBuffer buf(&copy);
    QuaZip z(&buf);
    if (!z.open(QuaZip::mdUnzip))
        return out;
    for (bool more = z.goToFirstFile(); more; more = z.goToNextFile()) {
        QuaZipFile f(&z);
        // One unreadable entry discards those already read, so a caller never gets a partial list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        out << qMakePair(z.getCurrentFileName(), f.readAll());
    }
    return out;
}

// Encodes one tag, length and content. Lengths below 128 take a single byte; longer ones take a
// byte with the top bit set and the count of length bytes, then the length with its high byte
// first. 300 bytes of content give 82 01 2C: the loop prepends 2C, then 01.
static QByteArray derItem(int tag, const QByteArray& content)
{
    QByteArray r(1, char(tag));
    const int n = content.size();
    if (n < 128) {
        r.append(char(n));
    } else {
        QByteArray len;
        for (int v = n; v > 0; v >>= 8)
            len.prepend(char(v & 0xff));
        r.append(char(0x80 | len.size()));
        r.append(len);
    }
    return r + content;
}

// Nests from the inside out, since each length needs its finished content. The signature and the
// other bit string are constant filler, not computed from the picture.
QByteArray OfdBuilder::sealDer(const QByteArray& picture)
{
    // SEQUENCE { SEQUENCE { version, SEQUENCE { header, picture info }, ... }, signature }
    const QByteArray pictureInfo = derItem(0x30, derItem(0x16, "png") + derItem(0x04, picture));
    const QByteArray seal = derItem(0x30, derItem(0x30, derItem(0x16, "ES")) + derItem(0x30, pictureInfo));
    const QByteArray tbs = derItem(0x30, derItem(0x02, QByteArray(1, 4)) + seal + derItem(0x03, QByteArray(3, 0)));
    return derItem(0x30, tbs + derItem(0x03, QByteArray(9, 1)));
}

// Opens 5000 elements and closes none, so a parser goes 5000 levels down before it reaches the end
// of the input.
QByteArray OfdBuilder::tooDeepContent()
{
    QByteArray deep("<?xml version=\"1.0\"?>");
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    return deep;
}

// Works through addDocumentXml() and setEntry(), so the annotation parts count as overrides. A
// second call would number from Page_0 again, replace the earlier files and add a second
// Annotations element.
void OfdBuilder::addPageAnnots(const QList<QPair<int, QString>>& perPage)
{
    addDocumentXml(QStringLiteral("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"));
    QString list;
    for (int i = 0; i < perPage.size(); ++i) {
        // The directory number is the position in `perPage`, not that of the page in the document:
        // annotations for only the third page still go to Page_0, and PageID makes the link.
        list += QStringLiteral("<ofd:Page PageID=\"%1\"><ofd:FileLoc>Page_%2/Annotation.xml</ofd:FileLoc></ofd:Page>")
                    .arg(perPage[i].first)
                    .arg(i);
        setEntry(
            QStringLiteral("Doc_0/Annots/Page_%1/Annotation.xml").arg(i),
            xmlDoc(QStringLiteral("<ofd:PageAnnot %1>%2</ofd:PageAnnot>").arg(QLatin1String(kNs), perPage[i].second)));
    }
    setEntry(QStringLiteral("Doc_0/Annots/Annotations.xml"),
             xmlDoc(QStringLiteral("<ofd:Annotations %1>%2</ofd:Annotations>").arg(QLatin1String(kNs), list)));
}

QByteArray ofdManyAnnots(int count, int fvAnnotType)
{
    // Ends without the closing bracket of the Parameters end tag, because the bracket after %4 in
    // the template supplies it; when no type is given, that same bracket closes the Annot start
    // tag.
    const QString typed = fvAnnotType == -1 ? QString()
                                            : QStringLiteral(" Creator=\"张三\"><ofd:Parameters><ofd:Parameter "
                                                             "Name=\"FV.AnnotType\">%1</ofd:Parameter></ofd:Parameters")
                                                  .arg(fvAnnotType);
    QString annots;
    // The left edge moves by 1 mm per annotation and wraps at 150, so the rightmost one ends at
    // 149 + 30 = 179 mm, inside the 210 mm page. Annotation and path take even and odd IDs: 1000
    // and 1001, then 1002 and 1003.
    for (int i = 0; i < count; ++i)
        annots += QStringLiteral("<ofd:Annot ID=\"%1\" Type=\"Path\"%4><ofd:Appearance Boundary=\"%2 40 30 20\">"
                                 "<ofd:PathObject ID=\"%3\" Boundary=\"0 0 30 20\"><ofd:AbbreviatedData>"
                                 "M 0 0 L 30 20 L 0 20 L 30 0</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance>"
                                 "</ofd:Annot>")
                      .arg(1000 + 2 * i)
                      .arg(i % 150)
                      .arg(1001 + 2 * i)
                      .arg(typed);
    OfdBuilder b;
    const int page = b.addPage(QString());
    b.addPage(QString());
    b.addPageAnnots({{page, annots}});
    return b.build();
}

QByteArray ofdTwoBodiesWithVersions(int secondCurrent, const QString& fill, const QString& secondInfoXml)
{
    const QString fillXml = fill.isEmpty() ? QString() : QStringLiteral("<ofd:FillColor Value=\"%1\"/>").arg(fill);
    auto page = [&fillXml](OfdBuilder& b, const QString& text) {
        b.addFont(3, QStringLiteral("宋体"));
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"101\" Boundary=\"20 20 150 20\" Font=\"3\" Size=\"10\">%1"
                                 "<ofd:TextCode X=\"0\" Y=\"10\" DeltaX=\"10\">%2</ofd:TextCode></ofd:TextObject>")
                      .arg(fillXml, text));
    };
    // Body keeps plain pointers, so these builders must outlive the multiDocument() call. Being
    // separate, each starts its own counter and their pages all get ID 1001.
    OfdBuilder d[2], v[2][2];
    const QString names[2] = {QStringLiteral("甲"), QStringLiteral("乙")};
    QList<OfdBuilder::Body> bodies;
    for (int i = 0; i < 2; ++i) {
        page(d[i], names[i]);
        page(v[i][0], names[i] + QStringLiteral("一"));
        page(v[i][1], names[i] + QStringLiteral("二"));
        OfdBuilder::Body body;
        body.doc = &d[i];
        body.versions = {qMakePair(1, &v[i][0]), qMakePair(2, &v[i][1])};
        // The first document never marks a current version. For the second, 2 marks version 2, and
        // a number other than 1 or 2 marks none.
        body.current = i == 1 ? secondCurrent : -1;
        bodies << body;
    }
    // Takes effect although the pointer is already in `bodies`, as the content is read only in
    // multiDocument(). An empty string keeps the default DocInfo.
    d[1].setDocInfoXml(secondInfoXml);
    return OfdBuilder::multiDocument(bodies);
}

// Appends Outlines, Bookmarks, Annotations and CustomTags to Document.xml in just that order. It
// calls addPageAnnots(), so the builder should not get page annotations from another call as well.
void addStoredNavigation(OfdBuilder& b, int page)
{
    const QString dest =
        QStringLiteral("<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"Fit\" PageID=\"%1\"/>"
                       "</ofd:Goto></ofd:Action></ofd:Actions>")
            .arg(page);
    // The outline nests a web link inside an entry that jumps to the page. Coordinates such as
    // 131.0356 have more than two decimals, so a value rounded on rewriting no longer matches the
    // stored one.
    b.addDocumentXml(
        QStringLiteral(
            "<ofd:Outlines><ofd:OutlineElem Title=\"一\" Count=\"1\">%1<ofd:OutlineElem Title=\"1.1\">"
            "<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:URI URI=\"https://example.com/a\"/></ofd:Action>"
            "</ofd:Actions></ofd:OutlineElem></ofd:OutlineElem></ofd:Outlines>"
            "<ofd:Bookmarks><ofd:Bookmark Name=\"甲\"><ofd:Dest Type=\"FitR\" PageID=\"%2\" Left=\"12.3456\" "
            "Top=\"7.89\" Right=\"167.873\" Bottom=\"131.0356\"/></ofd:Bookmark><ofd:Bookmark Name=\"乙\">"
            "<ofd:Dest Type=\"XYZ\" PageID=\"%2\" Left=\"0.1\" Top=\"3.333\" Zoom=\"1.25\"/></ofd:Bookmark>"
            "</ofd:Bookmarks>")
            .arg(dest)
            .arg(page));
    b.addPageAnnots({{page, QStringLiteral("<ofd:Annot ID=\"50\" Type=\"Highlight\">"
                                           "<ofd:Appearance Boundary=\"10.125 20.0625 30 5\"/></ofd:Annot>")}});
    b.addDocumentXml(QStringLiteral("<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"));
    // Overrides take whole parts, so this text brings its own XML declaration and namespace.
    // Tag_0.xml is named relative to Doc_0/Tags/ and is stored beside it.
    b.setEntry(
        QStringLiteral("Doc_0/Tags/CustomTags.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
        "  <ofd:CustomTag "
        "NameSpace=\"urn:test\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc></ofd:CustomTag>\n</ofd:CustomTags>\n");
    b.setEntry(QStringLiteral("Doc_0/Tags/Tag_0.xml"), "<Contract><Number>7</Number></Contract>");
}
