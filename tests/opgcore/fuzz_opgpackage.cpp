// libFuzzer over opening a package as the reader does, with the package's XML parts taken
// from the input so that mutations reach the package layer rather than break the zip. The
// input is split at lines holding only "%%" into, in order: the XML inside <OPG> (OPG.xml),
// the XML inside <Properties> (Props/Property0.xml), the XML inside <Signatures>
// (Signs/Signatures.xml), the XML inside <Signature> (Signs/Sign_0/Signature.xml), the
// signature value (Signs/Sign_0/SignedValue.dat, DER), the embedded document
// Component/a.ofd (a zip as it is when the part starts with "PK", else an OFD whose
// Document.xml ends with this XML, e.g. an outline), the XML inside the nested package's
// <OPG> (Component/n.opg, holding Component/a.ofd too) and one attachment
// (Attachs/a.bin). Missing parts are left empty. An input starting with "PK" is the
// package itself, so that the archive reading and the save's copying are reached too.
// Run, with the dictionary and seeds beside this file:
// QT_QPA_PLATFORM=offscreen fuzz_opgpackage -dict=fuzz_opgpackage.dict corpus/ fuzz-seeds-package/
#include "../fixdoc/fuzzapp.h"
#include "ContentComponent.h"
#include "OESFunctionTable.h"
#include "OPGComponent.h"
#include "OPGDocument.h"
#include "OPGDocumentPrivate.h"
#include "OPGSignManager.h"
#include "OpgTestUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

using OpgTest::Entries;

QByteArray zipOf(const Entries& entries) { return OpgTest::makeZip(entries, false, true); }

QByteArray xml(const char* root, const char* attrs, const QByteArray& inner)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + attrs + ">" + inner + "</" + root + ">";
}

QByteArray ofdXml(const char* root, const QByteArray& inner)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:") + root
           + " xmlns:ofd=\"http://www.ofdspec.org/2016\">" + inner + "</ofd:" + root + ">";
}

// Two pages with IDs 1 and 2; tail follows the page list in Document.xml.
QByteArray ofd(const QByteArray& tail)
{
    if (tail.startsWith("PK"))
        return tail;
    const QByteArray page = ofdXml("Page", "<ofd:Content><ofd:Layer ID=\"10\"/></ofd:Content>");
    return zipOf({
        {"OFD.xml", ofdXml("OFD", "<ofd:DocBody><ofd:DocInfo><ofd:DocID>f</ofd:DocID></ofd:DocInfo>"
                                  "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>")},
        {"Doc_0/Document.xml",
         ofdXml("Document", "<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
                            "50 80</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>"
                            "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                            "<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>"
                                + tail)},
        {"Doc_0/Pages/Page_0/Content.xml", page},
        {"Doc_0/Pages/Page_1/Content.xml", page},
    });
}

QByteArray package(const QList<QByteArray>& p)
{
    const char* const root = " PackageType=\"fuzz\" Version=\"1.0\"";
    const QByteArray document = ofd(p[5]);
    const QByteArray nested = zipOf({{"OPG.xml", xml("OPG", root, p[6])}, {"Component/a.ofd", document}});
    return zipOf({
        {"OPG.xml", xml("OPG", root, p[0])},
        {"Props/Property0.xml", xml("Properties", " Type=\"Original\"", p[1])},
        {"Signs/Signatures.xml", xml("Signatures", "", p[2])},
        {"Signs/Sign_0/Signature.xml", xml("Signature", "", p[3])},
        {"Signs/Sign_0/SignedValue.dat", p[4]},
        {"Component/a.ofd", document},
        {"Component/n.opg", nested},
        {"Attachs/a.bin", p[7]},
    });
}

// Every node of the component tree, as the contents panel shows it and opens attachments.
void walk(ContentComponent* node, OPGComponent* root, int depth)
{
    if (!node || depth > 64)
        return;
    node->type();
    node->name();
    node->getSectionSetting();
    node->getCatalogSetting();
    for (int i = 0; i < node->attachedCount(); ++i) {
        node->attachedName(i);
        node->attachedSuffix(i);
        node->getAttachedFile(i);
    }
    if (AbstractComponent* c = node->component()) {
        c->getAttritute(QStringLiteral("ID"));
        c->getAttritute(QStringLiteral("Title"));
        if (root)
            root->openZipFile(c->getAttritute(QStringLiteral("FileLoc")).toString());
    }
    for (ContentComponent* child : node->childrenComponent())
        walk(child, root, depth + 1);
}

void walkOutline(const OPGDocument::OPGOutlineItem* item, int depth)
{
    if (!item || depth > 64)
        return;
    for (const OPGDocument::OPGOutlineItem* child : item->children)
        walkOutline(child, depth + 1);
}

void signatures(OPGDocument& doc)
{
    OPGSignManager* signs = doc.signManager();
    if (!signs)
        return;
    void* seal = FVOES_functionTable();
    for (int i = 0; i < signs->signCount() && i < 8; ++i) {
        if (OPGCore::FVSignInfo* info = signs->getSignInfo(i)) {
            for (int j = 0; j < info->pages.size() && j < info->boundaries.size(); ++j) {
                const QRect r = info->boundaries.at(j);
                const QPointF at((r.x() + 1.0) * 96.0 / 25.4, (r.y() + 1.0) * 96.0 / 25.4);
                const int page = info->pages.at(j).toInt();
                signs->hasSign(page, at, true);
                delete signs->verifySignature(page, at, seal, true);
            }
        }
        signs->getSignValid(i);
        signs->getSignPixmap(i);
        signs->veritySign(i, seal);
    }
}

// What the reader asks of a package it just opened and shows.
void exercise(OPGDocument& doc)
{
    OPGComponent* root = doc.d_func()->getOPGComponent();
    walk(doc.getComponentRoot(), root, 0);
    walkOutline(doc.getOutlineRoot(), 0);
    for (int group = 0; group < 4; ++group)
        doc.getProperty(group);
    doc.unsafeEntryNames();
    signatures(doc);
    for (int page = 1; page <= doc.pageCount() && page <= 3; ++page) {
        doc.isSectionPage(page);
        doc.getPageFooter(page);
        const QSizeF size = doc.getPageSize(page);
        if (size.width() > 0 && size.height() > 0)
            doc.getPixmap(page, QRectF(0, 0, 40, 40), 0.2f, 0);
    }
}

// A folder of this process for the package files, removed at exit.
QString workFolder()
{
    static QTemporaryDir* dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz_opgpackage-XXXXXX"));
    static const bool removed = [] {
        atexit([] { delete dir; });
        return true;
    }();
    Q_UNUSED(removed);
    return dir->path();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The layer's warnings about bad parts are expected here; printing them only slows the run.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fvFuzzApp();
    static const QtMessageHandler previous = qInstallMessageHandler(quiet);
    Q_UNUSED(previous);
    if (size > 256 * 1024)
        return 0;
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QString path = workFolder() + QStringLiteral("/in.opg");
    const QString copy = workFolder() + QStringLiteral("/saved.opg");
    const bool whole = in.startsWith("PK");
    if (!writeFile(path, whole ? in : package(fvFuzzParts(in, 8))))
        return 0;
    {
        OPGDocument doc;
        if (doc.open(path)) {
            exercise(doc);
            // A property change makes the save rewrite the description and a property file.
            doc.setProperty(1, QStringLiteral("k"), QStringLiteral("v"));
            if (doc.save(copy)) {
                // What opened before the save opens after it: nothing is lost on the way. (More
                // may open: the XML writer drops control characters that made a name unreadable.)
                OPGDocument again;
                const bool opened = again.open(copy);
                if (!opened || again.pageCount() < doc.pageCount()
                    || again.signManager()->signCount() < doc.signManager()->signCount()
                    || again.getProperty(1).value(QStringLiteral("k")) != QStringLiteral("v")) {
                    fprintf(stderr, "lost in the save: opened %d, pages %d -> %d, signatures %d -> %d, property %s\n",
                            int(opened), doc.pageCount(), again.pageCount(), doc.signManager()->signCount(),
                            again.signManager()->signCount(), qPrintable(again.getProperty(1).value("k")));
                    abort();
                }
                exercise(again);
                again.close();
            }
        }
        doc.close();
    }
    flushDeletes();
    QFile::remove(path);
    QFile::remove(copy);
    return 0;
}
