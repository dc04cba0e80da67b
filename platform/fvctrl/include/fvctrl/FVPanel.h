#pragma once
#include <QDockWidget>
#include <QPointF>

// Base of the side panels. The three virtuals keep this order.
class FVPanel : public QDockWidget
{
    Q_OBJECT
public:
    FVPanel(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual void OnUpdateContent();
    virtual void setThumbnailPage(long page, QPointF pos);
    virtual void updateThumbnailView();
};
