/*
 * Reads a Section element into three settings, offers them to callers as named attributes, and
 * writes them back as XML. parser() and setAttritute() fill the same fields that saveToXml() later
 * turns into an element replacing the placeholder. A StartIndex of -1 stands for a start that was
 * not given, a convention that the constructor, parser() and saveToXml() share.
 */
#include "SectionComponent.h"

#include <QDomDocument>

SectionComponent::SectionComponent(AbstractComponent* parent)
    : AbstractComponent(parent), SectionType(Odd), StartIndex(-1)
{
}

SectionComponent::~SectionComponent()
{
}

int SectionComponent::type()
{
    return Section;
}

QVariant SectionComponent::getAttritute(QString key)
{
    if (isKey(key, "SectionType"))
        return SectionType;
    if (isKey(key, "DisplayFormat"))
        return DisplayFormat;
    if (isKey(key, "StartIndex"))
        return StartIndex;
    return AbstractComponent::getAttritute(key);
}

void SectionComponent::setAttritute(QString key, QVariant value)
{
    // Keys that setCommonAttribute() accepts end here; an unknown key falls through the chain
    // below and changes nothing.
    if (setCommonAttribute(key, value))
        return;
    if (isKey(key, "SectionType"))
        SectionType = value.toInt();
    else if (isKey(key, "DisplayFormat"))
        DisplayFormat = value.toString();
    else if (isKey(key, "StartIndex"))
        StartIndex = value.toInt();
}

bool SectionComponent::parser(QDomElement* element)
{
    if (!readIdentity(element, QStringLiteral("Section")))
        return false;
    // A missing attribute and an unknown word both end as Odd, the same default the constructor
    // sets.
    const QString kind = element->attribute(QStringLiteral("SectionType"), QStringLiteral("Odd"));
    if (kind.compare(QLatin1String("Next"), Qt::CaseInsensitive) == 0)
        SectionType = Next;
    else if (kind.compare(QLatin1String("Even"), Qt::CaseInsensitive) == 0)
        SectionType = Even;
    else
        SectionType = Odd;
    for (QDomElement c = element->firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (compareNode(c.tagName(), QStringLiteral("FileLoc"))) {
            FileLoc = absolutepath(c.text(), uri);
        } else if (compareNode(c.tagName(), QStringLiteral("PageNumSetting"))) {
            DisplayFormat = c.attribute(QStringLiteral("DisplayFormat"));
            bool ok = false;
            const int start = c.attribute(QStringLiteral("StartIndex")).toInt(&ok, 10);
            // toInt() gives 0 on failure, which could be a real start, so ok decides: "5" becomes
            // 5, while "x" or a missing value becomes -1.
            StartIndex = ok ? start : -1;
        }
    }
    return true;
}

void SectionComponent::saveToXml(QDomElement* placeholder, QDomDocument* document)
{
    if (!placeholder || !document)
        return;
    QDomElement e = newElement(document, QStringLiteral("Section"));
    appendFileLoc(&e, document);
    // setAttritute() stores numbers without a range check; one that is neither Next nor Even, such
    // as 7, is written as Odd.
    e.setAttribute(QStringLiteral("SectionType"),
                   SectionType == Next ? QStringLiteral("Next")
                   : SectionType == Even ? QStringLiteral("Even") : QStringLiteral("Odd"));
    // An empty format with -1 leaves the element out; an empty format with 3 writes StartIndex
    // alone.
    if (!DisplayFormat.isEmpty() || StartIndex != -1) {
        QDomElement page = document->createElement(QStringLiteral("PageNumSetting"));
        if (!DisplayFormat.isEmpty())
            page.setAttribute(QStringLiteral("DisplayFormat"), DisplayFormat);
        if (StartIndex != -1)
            page.setAttribute(QStringLiteral("StartIndex"), QString::number(StartIndex));
        e.appendChild(page);
    }
    replacePlaceholder(placeholder, e, document,
                       {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("SectionType")},
                       {QStringLiteral("FileLoc"), QStringLiteral("PageNumSetting")});
}
