/*
 * Declares a component that carries two outline flags and a depth, reachable by key as QVariant
 * and exchanged with XML.
 */
#ifndef CATALOGUECOMPONENT_H
#define CATALOGUECOMPONENT_H

#include "AbstractComponent.h"

// Outline settings for the component that follows it.
class FVOPGCORE_EXPORT CatalogueComponent : public AbstractComponent
{
    Q_OBJECT
public:
    explicit CatalogueComponent(AbstractComponent* parent);
    ~CatalogueComponent() override;

    int type() override;
    bool parser(QDomElement* element) override;
    void saveToXml(QDomElement* placeholder, QDomDocument* document) override;
    QVariant getAttritute(QString key) override;
    void setAttritute(QString key, QVariant value);

private:
    bool IncludeFileName;
    bool IncludeFileOutline;
    // Starts at 2; parser sets 0 when the attribute is no number.
    int FileOutlineDepth;
};

#endif
