#include "FVOPGPanel.h"

#include "FVUtil.h"
#include "OPGChildFrame.h"

#include <QHeaderView>
#include <QTreeView>

void FVOPGPanel::initViews()
{
    for (QTreeView*& v : m_views) {
        v = new QTreeView(this);
        v->setHeaderHidden(true);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->header()->setStretchLastSection(true);
        v->header()->setHighlightSections(false);
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->header()->setDefaultSectionSize(FVUtil_scalePixel(30));
    }
}

void FVOPGPanel::reset() {}

void FVOPGPanel::onOutlineItemClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void FVOPGPanel::onSignatureItemClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void FVOPGPanel::onAttachedItemDoubleClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void FVOPGPanel::onAttachedCustomContextMenuRequested(QPoint pos)
{
    Q_UNUSED(pos);
}

void FVOPGPanel::onComponentCustomContextMenuRequested(QPoint pos)
{
    Q_UNUSED(pos);
}
