/*
 * Lists the revision marks of the current page. Page turns, page edits and annotation changes lead
 * to updateRevise, which asks the annotation manager to read the page; its callback reaches
 * fillTree, which replaces all rows. onUpdateContent must have run once for the document's and
 * manager's signals to arrive. Hiding the panel during a read stops it and empties the tree, and
 * the empty tree is what makes the next onUpdateContent read again.
 */
#include "FVModifyView.h"

#include "FVAnnotView.h"
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVNaviCommon.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QLabel>
#include <QPointer>
#include <QTreeWidgetItem>

FVModifyView::FVModifyView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    if (m_scene)
        connect(m_scene, qOverload<int>(&FVDocViewScene::currentPageChanged), this, &FVModifyView::updateRevise);
    initCtrl();
}

void FVModifyView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("修订"), 40);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("修订"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVModifyView::onItemClicked);
}

void FVModifyView::resizeEvent(QResizeEvent* event)
{
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

void FVModifyView::onUpdateContent()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return;
    if (FVDocAnnotManager* m = doc->getAnnotManager()) {
        // This method can run many times for one document; a second plain connection would make
        // one signal rebuild the list twice.
        FVNavi::reconnect(m, &FVDocAnnotManager::addAnnotSuccess, this, &FVModifyView::addRevise);
        FVNavi::reconnect(m, &FVDocAnnotManager::deleteAnnotSuccess, this, &FVModifyView::removeRevise);
        // A comment's text is typed after its mark is made.
        FVNavi::reconnect(m, &FVDocAnnotManager::annotChanged, this, &FVModifyView::addRevise);
    }
    FVNavi::reconnect(doc, &FVDocument::removePageFinished, this, &FVModifyView::updateRevise);
    FVNavi::reconnect(doc, &FVDocument::insertPageFinished, this, &FVModifyView::updateRevise);
    FVNavi::reconnect(doc, &FVDocument::movePageFinished, this, &FVModifyView::updateRevise);
    // A filled tree is kept, as the signals connected above and the page change keep it current.
    if (m_tree->topLevelItemCount() == 0)
        updateRevise();
}

void FVModifyView::addRevise(int pageNo, int type)
{
    if (m_scene && pageNo == m_scene->curPageNo() && FVAnnotView::isRevision(type))
        updateRevise();
}

void FVModifyView::removeRevise(int pageNo)
{
    // The annotation's type is not checked here, so deleting any mark on this page reads it again.
    if (m_scene && pageNo == m_scene->curPageNo())
        updateRevise();
}

void FVModifyView::updateRevise()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return;
    ++m_rebuilds;
    const int page = m_scene->curPageNo();
    FVDocAnnotManager* m = doc->getAnnotManager();
    if (!m) {
        // Without a manager there is nothing to read, so the page's row appears at once with no
        // children and no reason.
        fillTree(page, true, QString());
        return;
    }
    // Read on a worker: a page of many annotations must not hold up the window. The rows shown
    // stay until the page's marks are in (a row of a mark gone meanwhile does nothing).
    m_loading = true;
    QPointer<FVModifyView> self(this);
    // The panel may be destroyed before the read ends, so the callback goes through the guarded
    // pointer. The page number is copied, which keeps the heading matched to the page that was
    // read even if the view has moved on.
    m->readPageLater(page, [self, page](bool complete, const QString& reason) {
        if (self)
            self->fillTree(page, complete, reason);
    });
}

void FVModifyView::fillTree(int page, bool complete, const QString& reason)
{
    m_loading = false;
    m_tree->clear();
    // The page's row is filled detached and handed to the tree at once: thousands of single
    // insertions into a shown tree cost seconds.
    auto* pageRow = new QTreeWidgetItem(QTreeWidgetItem::Type);
    pageRow->setText(0, tr("第 %1 页").arg(page));
    if (!complete) {
        auto* row = new QTreeWidgetItem(QTreeWidgetItem::Type);
        row->setText(0, reason);
        // Without flags the reason shows greyed and cannot be selected like a mark.
        row->setFlags(Qt::NoItemFlags);
        pageRow->addChild(row);
    }
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    // Looked up again rather than carried over from updateRevise, since the document may have
    // changed while the page was read.
    FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr;
    const QList<stAnnotMark> list = complete && m ? m->getPageAnnots(page) : QList<stAnnotMark>();
    for (const stAnnotMark& r : list) {
        // Of a revision, a mark of another type and a revision without a handle, only the first
        // gets a row.
        if (!r.handle || !FVAnnotView::isRevision(r.type))
            continue;
        pageRow->addChild(FVNavi::newAnnotRow(r, QTreeWidgetItem::Type));
    }
    m_tree->addTopLevelItem(pageRow);
    m_tree->expandAll();
}

void FVModifyView::hideEvent(QHideEvent* event)
{
    // A closed panel stops reading; shown again, it reads anew.
    if (m_loading) {
        FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
        if (FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr)
            m->stopPageRead();
        m_loading = false;
        m_tree->clear();
    }
    FVPanelView::hideEvent(event);
}

void FVModifyView::onItemClicked(QTreeWidgetItem* item, int)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    FVDocAnnotManager* m = doc ? doc->getAnnotManager() : nullptr;
    // The page's own row has no parent and stands for no mark, so a click on it does nothing.
    if (!item || !item->parent() || !m)
        return;
    FVNavi::turnToAnnotRow(m_scene, m, item);
}
