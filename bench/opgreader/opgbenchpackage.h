#ifndef OPGBENCHPACKAGE_H
#define OPGBENCHPACKAGE_H

// The package that the reader's timings run over: many components and pages, separator pages,
// a catalogue, attachments and package signatures, built in code.

#include "OpgReaderTestUtil.h"
#include "ofdbuilder.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace OpgBench {

struct PackageShape {
    int ofdComponents = 40;
    int pdfComponents = 10;
    int pagesPerComponent = 40;
    int attachmentsPerComponent = 2;
    int signatures = 20;
    int componentsPerSection = 10;
};

// An OFD of A4 pages that each carry one line of text, with a two-level outline; the IDs of
// its pages in pageIds.
inline QByteArray benchOfd(int component, int pages, QList<int>* pageIds)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= pages; ++i) {
        pageIds->append(b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 170 12\" Font=\"1\" "
                                                 "Size=\"8\"><ofd:FillColor Value=\"0 0 0\"/>"
                                                 "<ofd:TextCode X=\"0\" Y=\"8\">文件%2 第%3页</ofd:TextCode>"
                                                 "</ofd:TextObject>")
                                      .arg(5000 + i)
                                      .arg(component)
                                      .arg(i)));
    }
    QString outline;
    for (int i = 0; i < pages && i < 4; ++i) {
        const int page = pageIds->at(i * pages / 4);
        outline += OpgDocTest::outlineElem(QStringLiteral("第%1章").arg(i + 1), page, 0, 0,
                                           OpgDocTest::outlineElem(QStringLiteral("第%1节").arg(i + 1), page, 0, 100));
    }
    b.addDocumentXml(QStringLiteral("<ofd:Outlines>%1</ofd:Outlines>").arg(outline));
    return b.build();
}

// A PDF of A4 pages, each with one line of text.
inline QByteArray benchPdf(int component, int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        painter.drawText(QPointF(60, 80), QStringLiteral("PDF %1 page %2").arg(component).arg(i));
    }
    painter.end();
    return bytes;
}

// The whole package's bytes: a catalogue first, a separator page before every
// componentsPerSection-th component, every fifth component a PDF while PDFs are left, the
// attachments spread over the components and one signature on each of the first OFD components.
inline QByteArray benchPackage(const PackageShape& shape = PackageShape())
{
    QString body = OpgDocTest::catalogue(true, true, 2);
    OpgTest::Entries files;
    QList<OpgReaderTest::Signature> signatures;
    const int total = shape.ofdComponents + shape.pdfComponents;
    int pdfLeft = shape.pdfComponents;
    int ofdLeft = shape.ofdComponents;
    for (int c = 0; c < total; ++c) {
        const bool pdf = pdfLeft > 0 && (c % 5 == 4 || ofdLeft == 0);
        const QString id = QStringLiteral("c%1").arg(c);
        const QString file = QStringLiteral("/Component/%1.%2").arg(id, pdf ? "pdf" : "ofd");
        QStringList attachments;
        for (int a = 0; a < shape.attachmentsPerComponent; ++a) {
            const QString stored = QStringLiteral("/Attachs/%1_%2.txt").arg(id).arg(a);
            attachments << QStringLiteral("附件%1-%2.txt=%3").arg(c).arg(a).arg(stored);
            files.append({stored.mid(1), QStringLiteral("附件 %1 %2").arg(c).arg(a).toUtf8()});
        }
        if (shape.componentsPerSection > 0 && c % shape.componentsPerSection == 0) {
            body += QStringLiteral("<Section ID=\"s%1\" Title=\"第%2部分\" SectionType=\"Odd\"><FileLoc/>"
                                   "<PageNumSetting DisplayFormat=\"decimal\"/></Section>")
                        .arg(c)
                        .arg(c / shape.componentsPerSection + 1);
        }
        body += OpgReaderTest::component(id, QStringLiteral("文件%1.%2").arg(c).arg(pdf ? "pdf" : "ofd"), file,
                                         attachments, pdf ? QStringLiteral("PDF") : QStringLiteral("OFD"));
        if (pdf) {
            --pdfLeft;
            files.append({file.mid(1), benchPdf(c, shape.pagesPerComponent)});
            continue;
        }
        --ofdLeft;
        QList<int> pageIds;
        files.append({file.mid(1), benchOfd(c, shape.pagesPerComponent, &pageIds)});
        if (signatures.size() < shape.signatures && pageIds.size() > 1) {
            signatures << OpgReaderTest::Signature{
                QStringLiteral("单位%1").arg(c), "2024-01-02 03:04:05", id, {pageIds.at(1)}, QRect(30, 40, 40, 40)};
        }
    }
    if (!signatures.isEmpty())
        files << OpgReaderTest::signatureFiles(signatures);
    return OpgDocTest::makePackage(body, files, signatures.isEmpty() ? QString() : OpgReaderTest::signaturesElement());
}

} // namespace OpgBench

#endif
