/*
 * Shows the document's annotations as a tree: page rows, below them annotation rows with a check
 * box for visibility, and below those the modification time and the detail text. An annotation row
 * has the type AnnotRowType and keeps the manager's handle as item data, from which the click and
 * delete handlers find the annotation. onUpdateContent() connects the change signals of the
 * document and its annotation manager to updateAnnot(), which rebuilds the whole tree.
 */
#include "FVAnnotView.h"

#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVNaviCommon.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QHash>
#include <QMenu>
#include <QTreeWidgetItem>

FVAnnotView::FVAnnotView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    initCtrl();
}

void FVAnnotView::initCtrl()
{
    m_deleteAct = new QAction(tr("删除批注"), this);
    connect(m_deleteAct, &QAction::triggered, this, &FVAnnotView::onDeleteAnnot);
    m_title = FVNavi::newTitle(this, tr("批注"), 40);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("批注"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVAnnotView::onItemClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &FVAnnotView::onAnnotPopMenu);
}

void FVAnnotView::resizeEvent(QResizeEvent* event)
{
    // No layout manages the children; the title gets the strip of 30 scaled pixels above the tree.
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

void FVAnnotView::onUpdateContent()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc) {
        if (FVDocAnnotManager* m = doc->getAnnotManager()) {
            // Each connection is dropped before it is made, since this method can run many times.
            // Otherwise the connections would pile up and one change would rebuild the tree once
            // for each.
            disconnect(m, &FVDocAnnotManager::addAnnotSuccess, this, &FVAnnotView::updateAnnot);
            connect(m, &FVDocAnnotManager::addAnnotSuccess, this, &FVAnnotView::updateAnnot);
            disconnect(m, &FVDocAnnotManager::deleteAnnotSuccess, this, &FVAnnotView::updateAnnot);
            connect(m, &FVDocAnnotManager::deleteAnnotSuccess, this, &FVAnnotView::updateAnnot);
        }
        disconnect(doc, &FVDocument::removePageFinished, this, &FVAnnotView::updateAnnot);
        connect(doc, &FVDocument::removePageFinished, this, &FVAnnotView::updateAnnot);
        disconnect(doc, &FVDocument::insertPageFinished, this, &FVAnnotView::updateAnnot);
        connect(doc, &FVDocument::insertPageFinished, this, &FVAnnotView::updateAnnot);
        disconnect(doc, &FVDocument::movePageFinished, this, &FVAnnotView::updateAnnot);
        connect(doc, &FVDocument::movePageFinished, this, &FVAnnotView::updateAnnot);
    }
    // A filled tree is kept, because the signals above bring it up to date; an empty one is filled
    // here.
    if (m_tree->topLevelItemCount() == 0)
        updateAnnot();
}

void FVAnnotView::updateAnnot()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr;
    // Without a manager the method leaves before clear(), so the rows shown so far stay.
    if (!m)
        return;
    m_tree->clear();
    // Refreshing comes before counting, so that the indexes below run over the refreshed list.
    m->refreshAnnotList();
    const int n = m->annotCount();
    QHash<qulonglong, QTreeWidgetItem*> pageRows;
    for (int i = 0; i < n; ++i) {
        const stAnnotMark r = m->getAnnotInfo(i);
        if (!r.handle || isRevision(r.type))
            continue;
        // The reference points into the hash, so assigning the new row also stores it. Page rows
        // follow the first appearance of each page, not its number: annotations on pages 3, 1, 3
        // give row 3 with two children, then row 1.
        QTreeWidgetItem*& pageRow = pageRows[qulonglong(qint64(r.pageNo))];
        if (!pageRow) {
            pageRow = new QTreeWidgetItem(QTreeWidgetItem::Type);
            pageRow->setText(0, tr("第 %1 页").arg(r.pageNo));
            // Page rows hold a number under the role where annotation rows hold a handle, so
            // handlers must check the row type before they trust the data.
            pageRow->setData(0, Qt::UserRole, r.pageNo);
            m_tree->addTopLevelItem(pageRow);
        }
        auto* row = new QTreeWidgetItem(AnnotRowType);
        row->setText(0, r.creator);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, r.visible ? Qt::Checked : Qt::Unchecked);
        row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(r.handle));
        pageRow->addChild(row);
        for (const QString& text : {r.modifyTime, r.detail}) {
            auto* detail = new QTreeWidgetItem(QTreeWidgetItem::Type);
            detail->setText(0, text);
            row->addChild(detail);
        }
    }
    m_tree->expandAll();
}

void FVAnnotView::onItemClicked(QTreeWidgetItem* item, int)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!item || item->type() != AnnotRowType || !doc)
        return;
    void* handle = item->data(0, Qt::UserRole).value<void*>();
    FVDocAnnotManager* m = doc->getAnnotManager();
    if (!handle || !m)
        return;
    // Qt toggles the check box before it reports the click, so this reads the new state. A click
    // beside the box writes the unchanged state and still jumps to the annotation.
    m->setAnnotVisible(handle, item->checkState(0) != Qt::Unchecked);
    const QRectF rect = m->getAnnotProperty(handle, 10).toRectF();
    const int page = m->getAnnotProperty(handle, 12).toInt();
    // The rectangle is in page coordinates, while gotoPage() is given a view position, so its top
    // left corner is converted first.
    const QPointF p = m_scene->physicalPagePosToviewPagePos(page, rect.topLeft());
    m_scene->gotoPage(page, QPoint(FVNavi::roundHalfUp(p.x()), FVNavi::roundHalfUp(p.y())));
    m_scene->selectedAnnot(handle);
    m_scene->updateView(page);
}

void FVAnnotView::onAnnotPopMenu(QPoint pos)
{
    if (!m_tree)
        return;
    m_deleteAct->setEnabled(FVNavi::editPermitted(m_scene ? m_scene->getDoc() : nullptr));
    QTreeWidgetItem* row = m_tree->itemAt(pos);
    if (!row || row->type() != AnnotRowType)
        return;
    // onDeleteAnnot() works on the current item, so the row under the pointer has to become
    // current before the menu runs.
    m_tree->setCurrentItem(row);
    QMenu* menu = FVNavi::newMenu(nullptr);
    menu->addAction(m_deleteAct);
    FVNavi::runMenu(menu, QCursor::pos());
    // The menu has no parent to delete it. The delete action belongs to the view and outlives it.
    delete menu;
}

void FVAnnotView::onDeleteAnnot()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr;
    if (!m)
        return;
    // Checked here as well as in the menu, so that the slot refuses however the action was
    // triggered.
    if (!FVNavi::editPermitted(doc)) {
        FVNavi::refuseEdit(this);
        return;
    }
    QTreeWidgetItem* row = m_tree->currentItem();
    void* handle = row ? row->data(0, Qt::UserRole).value<void*>() : nullptr;
    if (!handle || row->type() != AnnotRowType)
        return;
    // The page is read first, because the handle cannot be asked once the annotation is gone.
    const int page = m->getAnnotProperty(handle, 12).toInt();
    // A successful delete can rebuild the tree through deleteAnnotSuccess during this call, so row
    // must not be used afterwards.
    if (m->deleteAnnot(handle))
        m_scene->unSelectedAnnot();
    m_scene->updateView(page);
}
