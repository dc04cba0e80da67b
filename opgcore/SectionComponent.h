/*
 * Declares a component that carries a section kind, a page number format and a start index.
 */
#ifndef SECTIONCOMPONENT_H
#define SECTIONCOMPONENT_H

#include "AbstractComponent.h"

// Separator-page settings for the component that follows it.
class FVOPGCORE_EXPORT SectionComponent : public AbstractComponent
{
    Q_OBJECT
public:
    // Callers see these numbers through getAttritute() and setAttritute(), so renumbering them
    // changes what callers read and store.
    enum SectionKind { Next = 0, Odd = 1, Even = 2 };

    explicit SectionComponent(AbstractComponent* parent);
    ~SectionComponent() override;

    int type() override;
    bool parser(QDomElement* element) override;
    void saveToXml(QDomElement* placeholder, QDomDocument* document) override;
    QVariant getAttritute(QString key) override;
    void setAttritute(QString key, QVariant value);

private:
    int SectionType;
    QString DisplayFormat;
    int StartIndex;
};

#endif
