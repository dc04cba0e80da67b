/*
 * Lists a document's annotations in a tree, grouped by page, and lets the user turn to one or
 * delete it. onUpdateContent ties the document's and its annotation manager's change signals to
 * updateAnnot, which starts a read on a worker; the read's callback ends in fillTree, which
 * rebuilds the rows. m_loading marks a read under way, from updateAnnot until fillTree or
 * hideEvent clears it. Clicks and the menu act on annotation rows alone, told apart by
 * AnnotRowType.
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
#include <QPointer>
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
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    // In unscaled pixels, a panel 300 wide gets a tree from x = 2 to 278, leaving 22 free on the
    // right.
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

void FVAnnotView::onUpdateContent()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc) {
        if (FVDocAnnotManager* m = doc->getAnnotManager()) {
            FVNavi::reconnect(m, &FVDocAnnotManager::addAnnotSuccess, this, &FVAnnotView::updateAnnot);
            FVNavi::reconnect(m, &FVDocAnnotManager::deleteAnnotSuccess, this, &FVAnnotView::updateAnnot);
            FVNavi::reconnect(m, &FVDocAnnotManager::annotChanged, this, &FVAnnotView::updateAnnot);
        }
        // Page edits need a new list too, because the rows are grouped under page numbers that
        // such edits shift.
        FVNavi::reconnect(doc, &FVDocument::removePageFinished, this, &FVAnnotView::updateAnnot);
        FVNavi::reconnect(doc, &FVDocument::insertPageFinished, this, &FVAnnotView::updateAnnot);
        FVNavi::reconnect(doc, &FVDocument::movePageFinished, this, &FVAnnotView::updateAnnot);
    }
    // A filled tree is left to the signals above. A document without annotations keeps the tree
    // empty, so each call reads it again.
    if (m_tree->topLevelItemCount() == 0 && !m_loading)
        updateAnnot();
}

void FVAnnotView::hideEvent(QHideEvent* event)
{
    // A closed panel stops reading; shown again, it reads anew.
    if (m_loading) {
        FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
        if (FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr)
            m->stopAnnotList();
        // onUpdateContent starts a new read only with this flag off and the tree empty, so both
        // are reset.
        m_loading = false;
        m_tree->clear();
    }
    FVPanelView::hideEvent(event);
}

void FVAnnotView::updateAnnot()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr;
    if (!m)
        return;
    // Read on a worker: a document of many annotations must not hold up the window. The rows
    // shown stay until the new list is in (a row of an annotation gone meanwhile does nothing).
    m_loading = true;
    // The panel may be destroyed before the read ends; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<FVAnnotView> self(this);
    m->refreshAnnotListLater([self, m](bool complete, const QString& reason) {
        if (self)
            self->fillTree(m, complete, reason);
    });
}

void FVAnnotView::fillTree(FVDocAnnotManager* m, bool complete, const QString& reason)
{
    m_loading = false;
    m_tree->clear();
    // A read that did not complete shows its reason as a single row, which no flags make
    // unselectable.
    if (!complete) {
        auto* row = new QTreeWidgetItem(QTreeWidgetItem::Type);
        row->setText(0, reason);
        row->setFlags(Qt::NoItemFlags);
        m_tree->addTopLevelItem(row);
        return;
    }
    const int n = m->annotCount();
    // Rows are made detached and handed to the tree at once: tens of thousands of single
    // insertions into a shown tree cost seconds.
    QHash<int, QTreeWidgetItem*> pageRows;
    QList<QTreeWidgetItem*> ordered;
    for (int i = 0; i < n; ++i) {
        const stAnnotMark r = m->getAnnotInfo(i);
        if (!r.handle || isRevision(r.type))
            continue;
        // The reference points into the hash, so assigning it below also records the page's row.
        // Annotations on pages 3, 1, 3 give the rows 3 and 1, in order of first appearance, with
        // two children under 3.
        QTreeWidgetItem*& pageRow = pageRows[r.pageNo];
        if (!pageRow) {
            pageRow = new QTreeWidgetItem(QTreeWidgetItem::Type);
            pageRow->setText(0, tr("第 %1 页").arg(r.pageNo));
            pageRow->setData(0, Qt::UserRole, r.pageNo);
            ordered << pageRow;
        }
        pageRow->addChild(FVNavi::newAnnotRow(r, AnnotRowType));
    }
    m_tree->addTopLevelItems(ordered);
    m_tree->expandAll();
}

void FVAnnotView::onItemClicked(QTreeWidgetItem* item, int)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!item || item->type() != AnnotRowType || !doc)
        return;
    FVNavi::turnToAnnotRow(m_scene, doc->getAnnotManager(), item);
}

void FVAnnotView::onAnnotPopMenu(QPoint pos)
{
    if (!m_tree)
        return;
    m_deleteAct->setEnabled(FVNavi::editPermitted(m_scene ? m_scene->getDoc() : nullptr));
    QTreeWidgetItem* row = m_tree->itemAt(pos);
    if (!row || row->type() != AnnotRowType)
        return;
    // onDeleteAnnot works on the current row, so the row under the pointer must become current
    // first.
    m_tree->setCurrentItem(row);
    QMenu* menu = FVNavi::newMenu(nullptr);
    menu->addAction(m_deleteAct);
    FVNavi::runMenu(menu, QCursor::pos());
    // The menu has no parent to delete it; the action belongs to the panel and outlives it.
    delete menu;
}

void FVAnnotView::onDeleteAnnot()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr;
    if (!m)
        return;
    if (!FVNavi::editPermitted(doc)) {
        FVNavi::refuseEdit(this);
        return;
    }
    QTreeWidgetItem* row = m_tree->currentItem();
    void* handle = row ? row->data(0, Qt::UserRole).value<void*>() : nullptr;
    if (!handle || row->type() != AnnotRowType)
        return;
    // The page is asked for while the annotation still exists, since the handle is no use once it
    // is deleted.
    const int page = m->getAnnotProperty(handle, 12).toInt();
    if (m->deleteAnnot(handle))
        m_scene->unSelectedAnnot();
    m_scene->updateView(page);
}
