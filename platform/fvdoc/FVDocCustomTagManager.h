#pragma once
#include "FVDocCustomTag.h"

#include <QObject>

class FVDocument;
class QXmlStreamWriter;
class QDomElement;

class FVDocCustomTagManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocCustomTagManager(FVDocument* doc);

    // The tree of the document's first custom tag file; null when the document has none.
    FVDocCustomTag* getCustomTagRoot();
    virtual void exportCustomTag(const QString& path);
    virtual bool importCustomTag(const QString& path);

    // Writes the tree into the document (done after every change).
    bool commit();
    FVDocument* document() const { return m_doc; }

private:
    void load();
    FVDocCustomTag* fromXml(const QByteArray& xml, QString* error);
    FVDocCustomTag* readElement(const QDomElement& e, FVDocCustomTag* parent);
    QByteArray toXml() const;
    void writeTag(QXmlStreamWriter& w, const FVDocCustomTag* t) const;

    FVDocument* m_doc;
    FVDocCustomTag* m_root = nullptr;
    bool m_loaded = false;
};
