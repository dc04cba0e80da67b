#pragma once
// Stand-ins for OFD samples, made in the test with the suite's own builder and seal fixture:
// what the tests rely on in the sample of that name (pages, text lines, annotations, an
// attachment, signatures), so that a test that needs such a document runs in a clone without
// the samples folder. Link fvofdbuilder, fvsealfixture and Qt5::Gui.

#include "ofdbuilder.h"
#include "samples.h"
#include "sealfixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace standin {

// One body line in the installed font 1 ("宋体") at `top` mm: 4.5 mm a CJK character, half
// that for a Latin one.
inline QString ofdLine(int id, double top, const QString& text)
{
    QStringList advances;
    double width = 0;
    for (int i = 0; i < text.size(); ++i) {
        const double w = text.at(i).unicode() >= 0x2E80 ? 4.5 : 2.25;
        if (i + 1 < text.size())
            advances << QString::number(w);
        width += w;
    }
    return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"25 %2 %3 7\" Font=\"1\" Size=\"4.5\">"
                          "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"%4\">%5"
                          "</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(top)
        .arg(width + 1)
        .arg(advances.join(QLatin1Char(' ')), text);
}

// Page `page`'s objects: a heading "第N页 版式文档测试样例" and `lines` body lines that name
// the page and line, each its own text object; object IDs from `firstId` on.
inline QString ofdPageText(int page, int lines, int firstId)
{
    QString xml = ofdLine(firstId, 25, QStringLiteral("第%1页　版式文档测试样例").arg(page));
    for (int i = 0; i < lines; ++i)
        xml += ofdLine(firstId + 1 + i, 40 + i * 10,
                       QStringLiteral("第%1页第%2行：这是用于阅读测试的版式文档正文内容").arg(page).arg(i + 1));
    return xml;
}

// A picture in JPEG: a red flower on green over a pale sky, `w` x `h` pixels.
inline QByteArray flowerJpeg(int w = 240, int h = 180)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 225, 250));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, h * 2 / 3, w, h / 3, QColor(60, 150, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 60));
    p.drawEllipse(QPointF(w / 2.0, h / 2.5), w / 6.0, h / 5.0);
    p.end();
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return jpeg;
}

// Five A4 pages of text lines, the last one short: what ofd/layout__Page5.ofd holds.
inline QByteArray ofdFivePages()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int p = 1; p <= 5; ++p)
        b.addPage(ofdPageText(p, p == 5 ? 3 : 20, p * 100));
    return b.build();
}

// The five pages signed twice with the test seal, the first page's content changed between
// the two: the first signature reads as changed after signing, the second as valid, both
// stamped on page 1. What the tests use of ofd/converter__h.ofd.
inline QByteArray ofdSignedTwice()
{
    SealFixture pki;
    QMap<QString, QByteArray> e = SealFixture::unzip(pki.sign(ofdFivePages(), SealFixture::Layout::SesV4));
    QByteArray& page = e[QStringLiteral("Doc_0/Pages/Page_0/Content.xml")];
    page.replace("第1页第1行", "第1页第1行（改）");
    return pki.sign(SealFixture::zip(e), SealFixture::Layout::SesV4);
}

// Where on page 1 the stamps of ofdSignedTwice() sit (their centre, mm): the seal fixture
// stamps at (20, 20) mm, 40 mm wide.
inline QPointF ofdSignedTwiceStampCentre()
{
    return QPointF(40, 40);
}

// Three pages of text with page annotations: a stamp of the words "保密资料" on each page, a
// highlight on the first and a note on the last. What the tests use of ofd/converter__ano.ofd.
inline QByteArray ofdAnnotated()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    QList<QPair<int, QString>> annots;
    for (int p = 1; p <= 3; ++p) {
        const int id = b.addPage(ofdPageText(p, 20, p * 100));
        QString xml = QStringLiteral("<ofd:Annot ID=\"%1\" Type=\"Stamp\" Creator=\"test\" LastModDate=\"2020-10-21\">"
                                     "<ofd:Appearance Boundary=\"120 230 60 20\"><ofd:TextObject ID=\"%2\" "
                                     "Boundary=\"0 0 60 20\" Font=\"1\" Size=\"10\" Alpha=\"128\"><ofd:FillColor "
                                     "Value=\"200 30 30\"/><ofd:TextCode X=\"5\" Y=\"14\" DeltaX=\"g 3 12\">保密资料"
                                     "</ofd:TextCode></ofd:TextObject></ofd:Appearance></ofd:Annot>")
                          .arg(5000 + p * 10)
                          .arg(5001 + p * 10);
        if (p == 1)
            xml += QStringLiteral("<ofd:Annot ID=\"5100\" Type=\"Highlight\" Creator=\"test\" LastModDate=\"2020-10-21\">"
                                  "<ofd:Appearance Boundary=\"25 40 120 7\"><ofd:PathObject ID=\"5101\" "
                                  "Boundary=\"0 0 120 7\" Fill=\"true\" Stroke=\"false\" Alpha=\"90\"><ofd:FillColor "
                                  "Value=\"255 230 0\"/><ofd:AbbreviatedData>M 0 0 L 120 0 L 120 7 L 0 7 C"
                                  "</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance></ofd:Annot>");
        if (p == 3)
            xml += QStringLiteral("<ofd:Annot ID=\"5200\" Type=\"Highlight\" Creator=\"test\" LastModDate=\"2020-10-21\">"
                                  "<ofd:Remark>请核对</ofd:Remark><ofd:Appearance Boundary=\"25 60 120 7\">"
                                  "<ofd:PathObject ID=\"5201\" Boundary=\"0 0 120 7\" Fill=\"true\" Stroke=\"false\" "
                                  "Alpha=\"90\"><ofd:FillColor Value=\"120 200 255\"/><ofd:AbbreviatedData>M 0 0 L "
                                  "120 0 L 120 7 L 0 7 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance>"
                                  "</ofd:Annot>");
        annots << qMakePair(id, xml);
    }
    b.addPageAnnots(annots);
    return b.build();
}

// One page of text with one attachment "Gao", a JPEG picture made 2020-05-20: what
// ofd/reader__AddAttachment.ofd holds.
inline QByteArray ofdWithAttachment()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    b.addPage(ofdLine(5, 25, QStringLiteral("这是一个带有附件的版式文件")));
    const QByteArray jpeg = flowerJpeg(480, 360);
    b.setEntry(QStringLiteral("Doc_0/Res/tulip.jpg"), jpeg);
    b.addDocumentXml(QStringLiteral("<ofd:Attachments>Attachments.xml</ofd:Attachments>"));
    b.setEntry(QStringLiteral("Doc_0/Attachments.xml"),
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Attachments "
                              "xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Attachment Name=\"Gao\" ID=\"1\" "
                              "CreationDate=\"2020-05-20\" Size=\"%1\"><ofd:FileLoc>/Doc_0/Res/tulip.jpg</ofd:FileLoc>"
                              "</ofd:Attachment></ofd:Attachments>")
                   .arg(jpeg.size() / 1024.0, 0, 'g', 12)
                   .toUtf8());
    return b.build();
}

// Six pages of text lines, a picture on page 1 and a picture watermark annotation on pages 1,
// 3 and 5: what ofd/layout__AddWatermarkAnnot.ofd holds.
inline QByteArray ofdWatermarked()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    b.addImage(2, flowerJpeg(), QStringLiteral("JPEG"));
    QList<QPair<int, QString>> annots;
    for (int p = 1; p <= 6; ++p) {
        QString objects = ofdPageText(p, p == 6 ? 12 : 18, p * 100);
        if (p == 1)
            objects += QStringLiteral("<ofd:ImageObject ID=\"90\" Boundary=\"25 230 48 36\" CTM=\"48 0 0 36 0 0\" "
                                      "ResourceID=\"2\"/>");
        const int id = b.addPage(objects);
        if (p % 2 == 1)
            annots << qMakePair(id, QStringLiteral("<ofd:Annot ID=\"%1\" Type=\"Watermark\" Creator=\"test\" "
                                                   "LastModDate=\"2020-05-15\"><ofd:Appearance Boundary=\"50 50 60 60\">"
                                                   "<ofd:ImageObject ID=\"%2\" ResourceID=\"2\" Boundary=\"0 0 60 60\" "
                                                   "CTM=\"40 0 0 30 0 0\" Alpha=\"135\"/></ofd:Appearance></ofd:Annot>")
                                        .arg(6000 + p * 10)
                                        .arg(6001 + p * 10));
    }
    b.addPageAnnots(annots);
    return b.build();
}

// The bytes of OFD sample `relative` (e.g. "ofd/layout__Page5.ofd"): the real sample when the
// samples folder is there, else its stand-in; empty for a sample without one.
inline QByteArray ofdSampleBytes(const QString& relative)
{
    if (fvHaveSamples()) {
        QFile f(fvSample(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    if (relative == QLatin1String("ofd/layout__Page5.ofd"))
        return ofdFivePages();
    if (relative == QLatin1String("ofd/converter__h.ofd"))
        return ofdSignedTwice();
    if (relative == QLatin1String("ofd/converter__ano.ofd"))
        return ofdAnnotated();
    if (relative == QLatin1String("ofd/reader__AddAttachment.ofd"))
        return ofdWithAttachment();
    if (relative == QLatin1String("ofd/layout__AddWatermarkAnnot.ofd"))
        return ofdWatermarked();
    return QByteArray();
}

// A writable copy at `to` of OFD sample `relative` (the real one when the samples folder is
// there, else its stand-in); `to`, or empty when it could not be written.
inline QString ofdSampleAt(const QString& relative, const QString& to)
{
    QFile::remove(to);
    if (fvHaveSamples())
        return fvCopySample(relative, to);
    const QByteArray bytes = ofdSampleBytes(relative);
    QFile f(to);
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return to;
}

} // namespace standin
