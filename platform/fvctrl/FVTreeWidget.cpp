/*
 * A tree view whose right clicks reach its owner as customContextMenuRequested signals.
 */
#include "FVTreeWidget.h"

FVTreeWidget::FVTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
}
