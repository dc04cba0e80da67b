/*
 * Keeps one bookmark's name, type, page, positions and zoom as values read through getters;
 * friendship runs both ways with the manager, so each class can reach the other's private members.
 */
#pragma once
#include <QObject>
#include <QPoint>
#include <QString>

class FVDocBookmarkManager;

// One bookmark; owned by its manager.
class FVDocBookmark : public QObject
{
    Q_OBJECT
public:
    FVDocBookmark(FVDocBookmarkManager* manager, const QString& name, const QString& type, int page,
                  const QPoint& pos, const QPoint& endPos, float zoom);

    QString getName() const { return m_name; }
    QString getType() const { return m_type; }
    int pageNo() const { return m_page; }
    QPoint pagePos() const { return m_pos; }
    QPoint pageEndPos() const { return m_endPos; }
    float pageZoom() const { return m_zoom; }
    bool rename(const QString& name);
    bool resetPosition(int page, const QPoint& pos);

private:
    friend class FVDocBookmarkManager;
    FVDocBookmarkManager* m_manager;
    QString m_name, m_type;
    // A page number, not a page ID, so page edits outdate it until the manager's reread().
    int m_page;
    QPoint m_pos, m_endPos;
    float m_zoom;
};
