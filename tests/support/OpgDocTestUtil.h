#ifndef OPGDOCTESTUTIL_H
#define OPGDOCTESTUTIL_H

// Fixtures for the package document tests: minimal OFD documents and packages
// holding them, built in memory.

#include "OpgTestUtil.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace OpgDocTest {

const char* const OfdNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A page's own area of `units` engine units (96 per inch); empty for a null size.
inline QString pageArea(const QSize& units)
{
    if (units.isEmpty())
        return QString();
    return QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 %1 %2</ofd:PhysicalBox></ofd:Area>")
        .arg(units.width() * 25.4 / 96, 0, 'f', 6)
        .arg(units.height() * 25.4 / 96, 0, 'f', 6);
}

// Pages of 25.4 x 50.8 mm (96 x 192 engine units); page i has the ID i.
// outlineXml is the content of ofd:Outlines (empty: no outline); sizes gives pages their
// own size in engine units (96 per inch), index page - 1.
inline QByteArray makeOfd(int pages, const QString& outlineXml = QString(), const QList<QSize>& sizes = {})
{
    QString pageList;
    OpgTest::Entries entries;
    entries.append({QStringLiteral("OFD.xml"),
                    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<ofd:OFD %1 Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody>"
                                   "<ofd:DocInfo><ofd:DocID>t</ofd:DocID></ofd:DocInfo>"
                                   "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
                        .arg(QLatin1String(OfdNs))
                        .toUtf8()});
    for (int i = 1; i <= pages; ++i) {
        pageList += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%1/Content.xml\"/>").arg(i);
        entries.append({QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page %1>%3"
                                       "<ofd:Content><ofd:Layer ID=\"%2\"/></ofd:Content></ofd:Page>")
                            .arg(QLatin1String(OfdNs))
                            .arg(100 + i)
                            .arg(pageArea(sizes.value(i - 1)))
                            .toUtf8()});
    }
    const QString outlines =
        outlineXml.isEmpty() ? QString() : QStringLiteral("<ofd:Outlines>%1</ofd:Outlines>").arg(outlineXml);
    entries.prepend({QStringLiteral("Doc_0/Document.xml"),
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Document %1><ofd:CommonData>"
                                    "<ofd:MaxUnitID>500</ofd:MaxUnitID><ofd:PageArea>"
                                    "<ofd:PhysicalBox>0 0 25.4 50.8</ofd:PhysicalBox></ofd:PageArea>"
                                    "</ofd:CommonData><ofd:Pages>%2</ofd:Pages>%3</ofd:Document>")
                         .arg(QLatin1String(OfdNs), pageList, outlines)
                         .toUtf8()});
    return OpgTest::makeZip(entries);
}

// One outline element going to page pageId at (left, top) mm; pageId 0 gives no target.
inline QString outlineElem(const QString& title, int pageId, double left = 0, double top = 0,
                           const QString& children = QString())
{
    const QString action =
        pageId > 0 ? QStringLiteral("<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto>"
                                    "<ofd:Dest Type=\"XYZ\" PageID=\"%1\" Left=\"%2\" Top=\"%3\"/>"
                                    "</ofd:Goto></ofd:Action></ofd:Actions>")
                         .arg(pageId)
                         .arg(left)
                         .arg(top)
                   : QString();
    return QStringLiteral("<ofd:OutlineElem Title=\"%1\">%2%3</ofd:OutlineElem>").arg(title, action, children);
}

// A Component element of an OFD stored at Component/<name>.ofd.
inline QString ofdComponent(const QString& name, const QString& title = QString())
{
    return QStringLiteral("<Component ID=\"%1\" Title=\"%2\" Format=\"OFD\"><Attachs/>"
                          "<FileLoc>/Component/%1.ofd</FileLoc></Component>")
        .arg(name, title.isEmpty() ? name : title);
}

inline QString section(const QString& type, int startIndex = -1, const QString& format = QString())
{
    QString setting;
    if (startIndex != -1 || !format.isEmpty()) {
        setting = QStringLiteral("<PageNumSetting");
        if (!format.isEmpty())
            setting += QStringLiteral(" DisplayFormat=\"%1\"").arg(format);
        if (startIndex != -1)
            setting += QStringLiteral(" StartIndex=\"%1\"").arg(startIndex);
        setting += QStringLiteral("/>");
    }
    return QStringLiteral("<Section ID=\"s\" SectionType=\"%1\"><FileLoc/>%2</Section>").arg(type, setting);
}

inline QString catalogue(bool includeName, bool includeOutline, int depth)
{
    return QStringLiteral("<Catalogue ID=\"c\" IncludeFileName=\"%1\" IncludeFileOutline=\"%2\" "
                          "FileOutlineDepth=\"%3\"><FileLoc/></Catalogue>")
        .arg(includeName ? "true" : "false", includeOutline ? "true" : "false")
        .arg(depth);
}

// A package whose description lists body inside Components, with the given files.
inline QByteArray makePackage(const QString& body, const OpgTest::Entries& files,
                              const QString& after = QString())
{
    OpgTest::Entries entries;
    entries.append({QStringLiteral("OPG.xml"),
                    OpgTest::opgXml(QStringLiteral("<Components>%1</Components>%2").arg(body, after))});
    entries.append(files);
    return OpgTest::makeZip(entries);
}

}

#endif
