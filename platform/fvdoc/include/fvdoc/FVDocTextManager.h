#pragma once
// The document's characters as FVTextInfo chains, and text search.
#include "FVDocRecords.h"

#include <QList>
#include <QMap>
#include <QObject>

class FVDocument;
namespace fixdoc {
struct TextChar;
}

class FVDocTextManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocTextManager(FVDocument* doc);
    ~FVDocTextManager() override;

    // Owned by the manager.
    virtual FVTextInfo* wholeText();
    // The characters of wholeText() as one string (one unit per record), made from the
    // engine's page text on the usable cores without records.
    QString wholeString() const;
    // `flag`: match case. The caller deletes every record of the chain.
    virtual FVTextInfo* searchPage(const QString& text, int page, int, bool flag, int);
    // One chain per match, linked through matchLink in document order; the caller deletes.
    virtual QList<FVTextInfo*> searchDoc(const QString& text, int, int);
    // Owned by the manager.
    virtual FVTextInfo* getPageText(int page);

    // Drops the cached chains (after the content changed).
    void invalidate();
    // A new chain of the page's characters (caller deletes), null when none.
    static FVTextInfo* copyChain(const FVTextInfo* first);
    static void freeChain(FVTextInfo* first);

private:
    QList<FVTextInfo*> matches(const QString& text, int page, bool matchCase);
    static QList<FVTextInfo*> matchesIn(const QString& text, const FVTextInfo* chain, bool matchCase);
    FVTextInfo* buildPage(int page) const;
    static FVTextInfo* chainOf(int page, const QList<fixdoc::TextChar>& chars);

    FVDocument* m_doc;
    QMap<int, FVTextInfo*> m_pages;
    FVTextInfo* m_whole = nullptr;
};
