// Page text kept for repeated requests (searches, copies) without re-extracting it.
#pragma once

#include "fixdoc/fixdocument.h"

#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QRectF>
#include <QString>
#include <QVector>
#include <memory>

namespace fixdoc {

// One page's characters in flat arrays (no heap block per character), in reading order.
struct CompactText {
    struct Run {
        qint64 objectId = 0;
        int line = 0;
        int direction = 0;
    };
    QString text;             // every character's text, one after the other
    QVector<int> start;       // character i is text[start[i] .. start[i + 1])
    QVector<QRectF> rects;    // per character, page units
    QVector<int> runOf;       // per character: its run (same object, line and direction)
    QVector<Run> runs;
    QString hay;              // the text without white space: what searches match
    QVector<int> hayChar;     // per hay unit: its character

    static std::shared_ptr<const CompactText> from(const QList<TextChar>& chars);
    int size() const { return rects.size(); }
    int line(int i) const { return runs[runOf[i]].line; }
    QList<TextChar> expand() const;
    qint64 bytes() const;
};

// Compact texts of recently used pages within a byte budget, oldest dropped first.
// Thread-safe: concurrent text requests fill it.
class PageTextStore {
public:
    std::shared_ptr<const CompactText> find(int page) const;
    void insert(int page, const std::shared_ptr<const CompactText>& text);
    void clear();
    // Some 150 pages of dense Chinese text: a search prepares a few dozen at a time.
    static const qint64 kBudget = 8LL * 1024 * 1024;

private:
    mutable QMutex m_mutex;
    QHash<int, std::shared_ptr<const CompactText>> m_pages;
    QQueue<int> m_order;
    qint64 m_bytes = 0;
};

} // namespace fixdoc
