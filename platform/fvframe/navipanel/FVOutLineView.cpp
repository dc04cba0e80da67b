/*
 * Shows the document's outline as a tree and edits it through a context menu. parse() throws the
 * rows away and builds them anew from the outline manager, on onUpdateContent() and whenever the
 * manager signals outlineReread. Clicks and menu commands read the outline node back from its row.
 * An edit may itself set off a rebuild, so m_rebuilds counts them and tells whether a row pointer
 * is still good.
 */
#include "FVOutLineView.h"

#include "FVCustomTagDialogs.h"
#include "FVDocOutlineManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVNaviCommon.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

namespace {
// The first three match entries 0 to 2 of the row menu, whose index is passed on as the command;
// keep both in the same order.
enum Command { AddChild, InsertBefore, InsertAfter, AddTop };

FVNavi::Place placeOf(int command)
{
    return command == InsertBefore  ? FVNavi::Place::Before
           : command == InsertAfter ? FVNavi::Place::After
                                    : FVNavi::Place::LastChild;
}
}

FVOutLineView::FVOutLineView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    initCtrl();
}

FVOutLineView::~FVOutLineView()
{
    // The tree goes while this view is still whole; a deleted child leaves its parent's list, so
    // the base class does not delete it again.
    m_tree->clear();
    delete m_tree;
}

void FVOutLineView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("大纲"), 40);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("大纲"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVOutLineView::on_outlineItemClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &FVOutLineView::onCustomContextMenuRequested);
}

void FVOutLineView::resizeEvent(QResizeEvent* event)
{
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

void FVOutLineView::onUpdateContent()
{
    parse();
}

void FVOutLineView::parse()
{
    if (!m_tree || !m_scene)
        return;
    // Counted even without a document, as the old row pointers die either way.
    ++m_rebuilds;
    m_tree->clear();
    FVDocument* doc = m_scene->getDoc();
    if (!doc)
        return;
    // Linked on each pass, since the scene may hold another document by now.
    FVNavi::reconnect(doc->getOutlineManager(), &FVDocOutlineManager::outlineReread, this, &FVOutLineView::parse);
    if (FVDocOutline* root = doc->getOutlineManager()->getOutlineRoot())
        parseRootOutline(root);
}

void FVOutLineView::parseRootOutline(FVDocOutline* root)
{
    // The root node gets no row; its children become the top level.
    if (m_tree && root)
        parseOutline(root, m_tree->invisibleRootItem());
}

bool FVOutLineView::parseOutline(FVDocOutline* node, QTreeWidgetItem* parent)
{
    if (!m_scene || !m_scene->getDoc() || !node || !parent)
        return false;
    FVNavi::addChildRows(node, parent,
                         [](QTreeWidgetItem* row, FVDocOutline* child) { row->setExpanded(child->isExpanded()); });
    return true;
}

QTreeWidgetItem* FVOutLineView::AddItem(const QString& text, QTreeWidgetItem* parent)
{
    return FVNavi::addTextRow(m_tree, text, parent);
}

void FVOutLineView::on_outlineItemClicked(QTreeWidgetItem* item, int column)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!item || column != 0 || !doc)
        return;
    auto* node = FVNavi::rowObject<FVDocOutline>(item);
    if (!node)
        return;
    // The node's actions run one after another in the order listed.
    const QList<FVDocActionManager::ActionInfo> actions = doc->getActionManager()->getActions(node);
    for (const FVDocActionManager::ActionInfo& action : actions)
        m_scene->doAction(action);
}

void FVOutLineView::onCustomContextMenuRequested(QPoint pos)
{
    if (!m_tree)
        return;
    QTreeWidgetItem* row = m_tree->itemAt(pos);
    // Blank space offers a menu only in an empty tree, to add the first node.
    if (!row && m_tree->topLevelItemCount() > 0)
        return;
    if (row)
        m_tree->setCurrentItem(row);
    if (row && !FVNavi::rowAddress(row))
        return;
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    // Without edit permission the menu does not appear, and no message is shown.
    if (doc && !FVNavi::editPermitted(doc))
        return;

    QMenu* menu = FVNavi::newMenu(nullptr);
    QList<QAction*> entries;
    if (!row) {
        entries << menu->addAction(tr("添加节点"));
    } else {
        for (const QString& text : {tr("添加子节点"), tr("插入同级上节点"), tr("插入同级下节点"), tr("删除节点"), tr("关联")})
            entries << menu->addAction(text);
    }
    QAction* chosen = FVNavi::runMenu(menu, QCursor::pos());
    // Looked up before the menu is deleted, since its actions go with it; an action that is not
    // among the entries gives -1.
    const int index = entries.indexOf(chosen);
    delete menu;
    if (index < 0)
        return;
    if (!row)
        addNode(nullptr, AddTop);
    else if (index <= 2)
        addNode(row, index);
    else if (index == 3) {
        // remove() may make the manager reread the outline, and parse() then deletes `row`. Only
        // an unchanged count means the row is still there to delete.
        const quint64 rebuilds = m_rebuilds;
        FVNavi::rowObject<FVDocOutline>(row)->remove();
        if (rebuilds == m_rebuilds)
            FVNavi::deleteRow(m_tree, row);
    } else {
        linkNode(row);
    }
}

void FVOutLineView::addNode(QTreeWidgetItem* row, int command)
{
    // false turns off the name check, so blanks and a leading digit are allowed here.
    FVCustomTagInputDialog dlg(false, this);
    if (dlg.exec() != 1)
        return;
    FVDocOutline* node = nullptr;
    // An empty tree has no reference row, so the root node takes the new one.
    if (command == AddTop) {
        FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
        node = doc ? doc->getOutlineManager()->getOutlineRoot() : nullptr;
        if (!node)
            return;
    } else {
        node = FVNavi::rowObject<FVDocOutline>(row);
    }
    FVNavi::addNodeRow(m_tree, row, node, placeOf(command), dlg.getInputName(), m_rebuilds);
}

void FVOutLineView::linkNode(QTreeWidgetItem* row)
{
    if (!m_scene)
        return;
    const int page = m_scene->firstPageNo();
    const QRect area = m_scene->getPageArea(page);
    // Scroll position minus page origin is the view's top left corner within the page: scrolled to
    // 500 with the page starting at 420, it is 80. Coordinates that are negative after the
    // conversion are passed on as 0.
    const QPointF viewPos(m_scene->horizontalScrollBar()->value() - area.left(),
                          m_scene->verticalScrollBar()->value() - area.top());
    const QPointF p = m_scene->viewPagePosTophysicalPagePos(page, viewPos);
    const float x = float(p.x()), y = float(p.y());
    FVNavi::rowObject<FVDocOutline>(row)->setLink(page, QPointF(x > 0 ? x : 0, y > 0 ? y : 0));
}
