/*
 * Builds the fixture package by registering two fonts and a picture with OfdBuilder under small
 * IDs, adding one page whose objects name those IDs, and optionally the navigation parts; the
 * colour and font helpers give callers the very values that go into it.
 */
#include "editfixture.h"
#include "ofdbuilder.h"
#include "pngbytes.h"

#include <QFile>

QColor editFixtureColor() { return QColor(200, 30, 30); }

QByteArray editFixtureFontProgram()
{
    QFile f(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray editFixture(bool storedParts)
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addFont(4, QStringLiteral("DejaVu Sans"), editFixtureFontProgram(), QStringLiteral("DejaVu Sans"));
    b.addImage(5, plainPng(editFixtureColor(), 40, 30));
    // "g 5 4.5" stands for five advances of 4.5 mm, which place the six characters of the first
    // line; "g 3 4.5" does the same for the four of the second. The CTM stretches the unit-square
    // picture to 40 by 30 mm.
    const int page = b.addPage(
        QStringLiteral("<ofd:TextObject ID=\"101\" Boundary=\"20 20 120 8\" Font=\"4\" Size=\"5\">"
                       "<ofd:TextCode X=\"0\" Y=\"5\">Invoice 2026</ofd:TextCode></ofd:TextObject>"
                       "<ofd:TextObject ID=\"102\" Boundary=\"20 40 120 16\" Font=\"3\" Size=\"4.2333\">"
                       "<ofd:FillColor Value=\"0 0 128\"/>"
                       "<ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 5 4.5\">合同编号甲方</ofd:TextCode>"
                       "<ofd:TextCode X=\"0\" Y=\"11\" DeltaX=\"g 3 4.5\">乙方签字</ofd:TextCode></ofd:TextObject>"
                       "<ofd:ImageObject ID=\"103\" Boundary=\"20 80 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"5\"/>"
                       "<ofd:ImageObject ID=\"104\" Boundary=\"80 80 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"5\"/>"
                       "<ofd:PathObject ID=\"105\" Boundary=\"20 150 100 1\" LineWidth=\"0.5\">"
                       "<ofd:AbbreviatedData>M 0 0 L 100 0</ofd:AbbreviatedData></ofd:PathObject>"));
    // Needs the ID addPage() returned, since destinations and annotation refer to the page by it.
    if (storedParts)
        addStoredNavigation(b, page);
    return b.build();
}
