#pragma once
#include <QTreeWidget>

// The navigation panel's bookmark view: one item per bookmark, its name in column 0.
class FVBookMarkView : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

    // The name of the current item's bookmark; empty when no item is current.
    QString selectBookmark() const
    {
        const QTreeWidgetItem* item = currentItem();
        return item ? item->data(0, Qt::UserRole).toString() : QString();
    }
};
