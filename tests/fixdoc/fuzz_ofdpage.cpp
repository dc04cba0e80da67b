// libFuzzer over one OFD page whose parts come from the input, so that mutations reach the
// XML, resource and drawing code rather than break the zip. The input is split at lines
// holding only "%%" into, in order: the page's XML inside <ofd:Page>, the document's
// resource XML inside <ofd:Res>, the page's annotation XML inside <ofd:PageAnnot>, one blob
// stored as Res/blob (name it in MediaFile or FontFile), XML after <ofd:Pages> in
// Document.xml (outline, bookmarks, actions...), the XML inside template page 1, the XML
// inside a signature's <ofd:Signature>, and that signature's SignedValue.dat (DER).
// Missing parts are left empty. Run:
// QT_QPA_PLATFORM=offscreen fuzz_ofdpage -dict=tests/fixdoc/fuzz_ofdpage.dict corpus/ tests/fixdoc/fuzz-seeds-page/
#include "fixdoc/fixdocument.h"
#include "fuzzapp.h"

#include <QList>
#include <QPair>
#include <cstdint>
#include <zlib.h>

namespace {

void put16(QByteArray& out, quint32 v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The entries as a zip archive of stored (uncompressed) files.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    QByteArray out, central;
    for (const auto& e : entries) {
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef*>(e.second.constData()), uInt(e.second.size())));
        const quint32 offset = quint32(out.size());
        auto header = [&](QByteArray& h, bool isCentral) {
            put32(h, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral)
                put16(h, 20);
            put16(h, 20);
            put16(h, 0); // flags
            put16(h, 0); // stored
            put32(h, 0); // time, date
            put32(h, crc);
            put32(h, quint32(e.second.size()));
            put32(h, quint32(e.second.size()));
            put16(h, quint32(e.first.size()));
            put16(h, 0);
            if (isCentral) {
                put16(h, 0);
                put32(h, 0); // disk, internal attributes
                put32(h, 0);
                put32(h, offset);
            }
            h += e.first;
        };
        header(out, false);
        out += e.second;
        header(central, true);
    }
    const quint32 at = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, at);
    put16(out, 0);
    return out;
}

QByteArray xml(const char* root, const QByteArray& attrs, const QByteArray& inner)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:") + root
           + " xmlns:ofd=\"http://www.ofdspec.org/2016\"" + attrs + ">" + inner + "</ofd:" + root + ">";
}

QByteArray package(const QList<QByteArray>& p)
{
    const QByteArray document =
        "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
        "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
        "<ofd:TemplatePage ID=\"1\" ZOrder=\"Background\" BaseLoc=\"Tpls/Tpl_1/Content.xml\"/></ofd:CommonData>"
        "<ofd:Pages><ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
        "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>";
    return storedZip({
        {"OFD.xml", xml("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                        "<ofd:DocBody><ofd:DocInfo><ofd:DocID>f</ofd:DocID></ofd:DocInfo>"
                        "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                        "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>")},
        {"Doc_0/Document.xml", xml("Document", "", document + p[4])},
        {"Doc_0/PublicRes.xml", xml("Res", " BaseLoc=\"Res\"", p[1])},
        {"Doc_0/Res/blob", p[3]},
        {"Doc_0/Pages/Page_0/Content.xml", xml("Page", "", p[0])},
        {"Doc_0/Tpls/Tpl_1/Content.xml", xml("Page", "", p[5])},
        {"Doc_0/Annots/Annotations.xml",
         xml("Annotations", "", "<ofd:Page PageID=\"2\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
        {"Doc_0/Annots/Page_0/Annotation.xml", xml("PageAnnot", "", p[2])},
        {"Doc_0/Signs/Signatures.xml",
         xml("Signatures", "", "<ofd:Signature ID=\"1\" Type=\"Seal\" BaseLoc=\"Sign_0/Signature.xml\"/>")},
        {"Doc_0/Signs/Sign_0/Signature.xml", xml("Signature", "", p[6])},
        {"Doc_0/Signs/Sign_0/SignedValue.dat", p[7]},
    });
}

// What a viewer asks of a document it just opened and shows.
void exercise(const fixdoc::Document& doc)
{
    doc.outline();
    doc.bookmarks();
    doc.documentActions();
    doc.viewPreferences();
    doc.permissions();
    doc.templates();
    const QSizeF size = doc.pageSize(1);
    for (const fixdoc::FontResource& f : doc.fontResources())
        doc.textMetrics(1, f.id, QStringLiteral("Ab中"));
    for (const fixdoc::MediaResource& m : doc.mediaResources())
        doc.resourceData(m.id);
    for (int i = 0; i < doc.signatures().size(); ++i) {
        doc.sealData(i);
        doc.sealImage(i);
    }
    doc.render(1, 0.1);
    doc.render(1, 0.2, 90);
    // A tile at full size, as the view draws a large page.
    doc.render(1, 1.0, 0, QRectF(QPointF(size.width() / 3, size.height() / 3), QSizeF(300, 300)));
    doc.pageText(1);
    doc.search(1, QStringLiteral("a"));
    doc.pageObjects(1);
    doc.annotations(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fvFuzzApp();
    if (size > 256 * 1024)
        return 0;
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    auto doc = fixdoc::Document::openData(package(fvFuzzParts(in, 8)), QStringLiteral("f.ofd"));
    if (doc)
        exercise(*doc);
    return 0;
}
