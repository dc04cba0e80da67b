#pragma once
#include "FVDocCustomTag.h"

#include <QObject>

class FVDocument;
namespace fixdoc {
struct CustomTagNode;
}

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
    FVDocCustomTag* tagOf(const fixdoc::CustomTagNode& n, FVDocCustomTag* parent);
    static fixdoc::CustomTagNode nodeOf(const FVDocCustomTag* t);
    QByteArray toXml() const;

    FVDocument* m_doc;
    FVDocCustomTag* m_root = nullptr;
    bool m_loaded = false;
};
