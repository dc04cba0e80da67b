/*
 * Packs a page's characters into flat arrays, unpacks them again, and keeps packed texts per page
 * under one mutex. A text is not changed once built, so threads can share it through its pointer,
 * and a holder keeps it alive after the store drops it. Lookups do not refresh a page's place in
 * the queue: eviction follows insertion order.
 */
#include "core/pagetext.h"

namespace fixdoc {

std::shared_ptr<const CompactText> CompactText::from(const QList<TextChar>& chars)
{
    auto t = std::make_shared<CompactText>();
    t->start.reserve(chars.size() + 1);
    t->rects.reserve(chars.size());
    t->runOf.reserve(chars.size());
    for (const TextChar& c : chars) {
        const int i = t->rects.size();
        if (t->runs.isEmpty() || t->runs.last().objectId != c.objectId || t->runs.last().line != c.line
            || t->runs.last().direction != c.direction)
            t->runs << Run{c.objectId, c.line, c.direction};
        // Texts "ab" and "c" give starts 0, 2 and, from the closing entry after the loop, 3, so
        // the last character also has an end.
        t->start << t->text.size();
        t->text += c.text;
        t->rects << c.rect;
        t->runOf << t->runs.size() - 1;
        for (QChar ch : c.text)
            if (!ch.isSpace()) {
                t->hay += ch;
                // A character of two UTF-16 units gets two equal entries here, one of white space
                // none.
                t->hayChar << i;
            }
    }
    t->start << t->text.size();
    t->text.squeeze();
    t->hay.squeeze();
    t->runs.squeeze();
    return t;
}

QList<TextChar> CompactText::expand() const
{
    QList<TextChar> out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i) {
        TextChar c;
        c.text = text.mid(start[i], start[i + 1] - start[i]);
        c.rect = rects[i];
        const Run& r = runs[runOf[i]];
        c.objectId = r.objectId;
        c.line = r.line;
        c.direction = r.direction;
        out << c;
    }
    return out;
}

qint64 CompactText::bytes() const
{
    return qint64(text.capacity() + hay.capacity()) * 2 + qint64(start.capacity() + runOf.capacity() + hayChar.capacity()) * 4
           + qint64(rects.capacity()) * sizeof(QRectF) + qint64(runs.capacity()) * sizeof(Run) + sizeof(*this);
}

std::shared_ptr<const CompactText> PageTextStore::find(int page) const
{
    QMutexLocker l(&m_mutex);
    // Null when the page is not held.
    return m_pages.value(page);
}

void PageTextStore::insert(int page, const std::shared_ptr<const CompactText>& text)
{
    QMutexLocker l(&m_mutex);
    if (m_pages.contains(page))
        return;   // another thread was quicker
    m_pages.insert(page, text);
    m_order.enqueue(page);
    m_bytes += text->bytes();
    // The newest text stays even if it alone exceeds the budget.
    while (m_bytes > kBudget && m_order.size() > 1)
        m_bytes -= m_pages.take(m_order.dequeue())->bytes();
}

void PageTextStore::clear()
{
    QMutexLocker l(&m_mutex);
    m_pages.clear();
    m_order.clear();
    m_bytes = 0;
}

} // namespace fixdoc
