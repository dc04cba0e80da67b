/*
 * Keeps the outline settings of a Catalogue element: two flags and a depth, beside the ID, Title
 * and FileLoc held by the base class. parser fills the fields from XML, setAttritute and
 * getAttritute reach them by key in any case, and saveToXml builds a new element from them and
 * puts it in the place of the placeholder.
 */
#include "CatalogueComponent.h"

#include <QDomDocument>

namespace {
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
}

CatalogueComponent::CatalogueComponent(AbstractComponent* parent)
    : AbstractComponent(parent), IncludeFileName(true), IncludeFileOutline(true), FileOutlineDepth(2)
{
}

CatalogueComponent::~CatalogueComponent()
{
}

int CatalogueComponent::type()
{
    return Catalogue;
}

QVariant CatalogueComponent::getAttritute(QString key)
{
    if (isKey(key, "IncludeFileName"))
        return IncludeFileName;
    if (isKey(key, "IncludeFileOutline"))
        return IncludeFileOutline;
    if (isKey(key, "FileOutlineDepth"))
        return FileOutlineDepth;
    return AbstractComponent::getAttritute(key);
}

void CatalogueComponent::setAttritute(QString key, QVariant value)
{
    // The base class takes its own keys first. A key that nobody knows falls through the chain and
    // is ignored without a report.
    if (setCommonAttribute(key, value))
        return;
    if (isKey(key, "IncludeFileName"))
        IncludeFileName = value.toBool();
    else if (isKey(key, "IncludeFileOutline"))
        IncludeFileOutline = value.toBool();
    else if (isKey(key, "FileOutlineDepth"))
        FileOutlineDepth = value.toInt();
}

bool CatalogueComponent::parser(QDomElement* element)
{
    if (!readIdentity(element, QStringLiteral("Catalogue")))
        return false;
    // A missing attribute counts as true. Of a present one only the word true, in any case, sets
    // the flag, so "1" gives false.
    IncludeFileName = element->attribute(QStringLiteral("IncludeFileName"), QStringLiteral("true"))
                          .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    IncludeFileOutline = element->attribute(QStringLiteral("IncludeFileOutline"), QStringLiteral("true"))
                             .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    const int depth = element->attribute(QStringLiteral("FileOutlineDepth"), QStringLiteral("2")).toInt(&ok, 10);
    // A missing attribute gives 2 through the default text; text that is no decimal number, such
    // as "two", gives 0.
    FileOutlineDepth = ok ? depth : 0;
    for (QDomElement c = element->firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        // With several FileLoc children the last one wins.
        if (compareNode(c.tagName(), QStringLiteral("FileLoc")))
            FileLoc = absolutepath(c.text(), uri);
    }
    return true;
}

void CatalogueComponent::saveToXml(QDomElement* placeholder, QDomDocument* document)
{
    if (!placeholder || !document)
        return;
    QDomElement e = newElement(document, QStringLiteral("Catalogue"));
    e.setAttribute(QStringLiteral("IncludeFileName"), boolText(IncludeFileName));
    e.setAttribute(QStringLiteral("IncludeFileOutline"), boolText(IncludeFileOutline));
    e.setAttribute(QStringLiteral("FileOutlineDepth"), QString::number(FileOutlineDepth));
    appendFileLoc(&e, document);
    // A name written above must also stand in these lists, since names outside them are carried
    // over from the stored element.
    replacePlaceholder(placeholder, e, document,
                       {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("IncludeFileName"),
                        QStringLiteral("IncludeFileOutline"), QStringLiteral("FileOutlineDepth")},
                       {QStringLiteral("FileLoc")});
}
