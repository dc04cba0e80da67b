/*
 * Supplies PDF's own type and format name, while saving passes unchanged to OFDComponent, whose
 * remaining behaviour is inherited.
 */
#include "PDFComponent.h"

PDFComponent::PDFComponent(ZipManager* zip, AbstractComponent* parent)
    : OFDComponent(zip, parent)
{
}

PDFComponent::~PDFComponent()
{
}

int PDFComponent::type()
{
    return PDF;
}

void PDFComponent::saveToXml(QDomElement* placeholder, QDomDocument* document)
{
    OFDComponent::saveToXml(placeholder, document);
}

QString PDFComponent::formatName() const
{
    return QStringLiteral("PDF");
}
