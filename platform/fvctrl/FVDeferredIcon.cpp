/*
 * Wraps a callback in a QIcon so that the real icon is made only when something first paints it or
 * asks for a pixmap or its sizes. Those requests go through made(), which runs the callback once
 * and keeps the result; a null check is answered without running it.
 */
#include "FVDeferredIcon.h"

#include <QIconEngine>
#include <QPainter>

namespace {

class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return made().availableSizes(mode, state);
    }
    // Copies the callback, the flag and any icon already made, so a clone taken before the first
    // use runs the callback again for itself.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("FVDeferredIcon"); }
    void virtual_hook(int id, void* data) override
    {
        // Layouts ask on every button: asking must not make the icon.
        if (id == QIconEngine::IsNullHook)
            *static_cast<bool*>(data) = m_made && m_icon.isNull();
        else
            QIconEngine::virtual_hook(id, data);
    }

private:
    const QIcon& made() const
    {
        if (!m_made) {
            // Set before the call, so a callback that asks this same icon gets the still empty one
            // instead of recursing. An empty callback leaves the icon null for good.
            m_made = true;
            if (m_make)
                m_icon = m_make();
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    mutable bool m_made = false;
    mutable QIcon m_icon;
};

} // namespace

QIcon FVDeferredIcon(std::function<QIcon()> make) { return QIcon(new DeferredIconEngine(std::move(make))); }
