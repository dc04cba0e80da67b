#pragma once
#include <QTreeWidget>

// Tree with the custom context-menu policy already set.
class FVTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit FVTreeWidget(QWidget* parent = nullptr);
};
