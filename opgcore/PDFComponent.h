#ifndef PDFCOMPONENT_H
#define PDFCOMPONENT_H

#include "OFDComponent.h"

// A PDF document of a package; the engine opens it like an OFD document.
class FVOPGCORE_EXPORT PDFComponent : public OFDComponent
{
    Q_OBJECT
public:
    PDFComponent(ZipManager* zip, AbstractComponent* parent);
    ~PDFComponent() override;

    int type() override;
    void saveToXml(QDomElement* placeholder, QDomDocument* document) override;

protected:
    QString formatName() const override;
};

#endif
