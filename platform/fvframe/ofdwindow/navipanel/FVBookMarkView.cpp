/*
 * Shows the document's bookmarks as a flat list of rows that point to the manager's objects, and
 * lets the user add, rename, reposition, delete and jump to them. parse rebuilds the rows from the
 * manager, and does so again on its bookmarksReread signal. A new bookmark starts as a row in
 * m_pending with an open editor; onFinishAdd or endPendingAdd passes it to makePendingBookmark,
 * where m_adding lets addBookmark attach the created object to the row. A rebuild frees every row,
 * so m_adding and m_rebuilds tell a method that its row went away while it was calling the
 * manager.
 */
#include "FVBookMarkView.h"

#include "FVDocBookmarkManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVNaviCommon.h"
#include "FVPushButton.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

namespace {
const QString kUntitled = QStringLiteral("无标题");

// The manager index of a bookmark; -1 when the manager no longer has it.
int managerIndex(FVDocBookmarkManager* manager, const FVDocBookmark* mark)
{
    // Compares pointers, so the mark is not dereferenced and one that has already been removed
    // simply gives -1.
    for (int i = 0; mark && i < manager->getBookmarkCount(); ++i) {
        if (manager->getBookmark(i) == mark)
            return i;
    }
    return -1;
}
}

FVBookMarkView::FVBookMarkView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    initCtrl();
}

FVBookMarkView::~FVBookMarkView()
{
    // Must run first: it reads the name from the row's open editor, which goes away with the tree.
    endPendingAdd();
    m_tree->clear();
    delete m_tree;
    delete m_addBtn;
    delete m_delBtn;
}

void FVBookMarkView::initCtrl()
{
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("书签"));
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(FVUtil_scalePixel(10), FVUtil_scalePixel(15)));
    m_title = FVNavi::newTitle(this, tr("书签"), 30);
    m_addBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_add.svg"), tr("添加书签"));
    m_delBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_delete.svg"), tr("删除书签"));
    m_addAct = new QAction(tr("添加书签"), this);
    m_delAct = new QAction(tr("删除书签"), this);
    m_renameAct = new QAction(tr("重命名"), this);
    m_resetAct = new QAction(tr("重设位置"), this);
    // The buttons take their state once, here; the add and delete slots test the permission again,
    // and the menu refreshes its actions each time it opens.
    const bool permitted = editPermitted();
    m_addBtn->setEnabled(permitted);
    m_delBtn->setEnabled(permitted);

    connect(m_tree, &QTreeWidget::itemClicked, this, &FVBookMarkView::onBookmarkItemClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &FVBookMarkView::onBookmarkPopMenu);
    connect(m_addBtn, &QPushButton::clicked, this, &FVBookMarkView::onAddBookmark);
    connect(m_delBtn, &QPushButton::clicked, this, &FVBookMarkView::onDeleteBookmark);
    connect(m_addAct, &QAction::triggered, this, &FVBookMarkView::onAddBookmark);
    connect(m_delAct, &QAction::triggered, this, &FVBookMarkView::onDeleteBookmark);
    connect(m_renameAct, &QAction::triggered, this, &FVBookMarkView::onRenameBookmark);
    connect(m_resetAct, &QAction::triggered, this, &FVBookMarkView::onResetBookmark);
}

QList<QAction*> FVBookMarkView::actions4() const
{
    return {m_addAct, m_delAct, m_renameAct, m_resetAct};
}

void FVBookMarkView::resizeEvent(QResizeEvent* event)
{
    const int s12 = FVUtil_scalePixel(12);
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_addBtn->move(width() - 5 * s12, FVUtil_scalePixel(35));
    m_delBtn->move(width() - 3 * s12, FVUtil_scalePixel(35));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(60), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(60));
    FVPanelView::resizeEvent(event);
}

bool FVBookMarkView::editPermitted() const
{
    return FVNavi::editPermitted(m_scene ? m_scene->getDoc() : nullptr);
}

QString FVBookMarkView::defaultName() const
{
    return kUntitled + QString::number(m_untitled);
}

void FVBookMarkView::noteName(const QString& name)
{
    if (!name.startsWith(kUntitled))
        return;
    // Keeps m_untitled above the highest number seen: 无标题7 moves it from 1 to 8, and a later 无标题3
    // leaves it there. The bare prefix, or a suffix that is not a number, fails toInt and changes
    // nothing.
    bool ok = false;
    const int n = name.mid(kUntitled.size()).toInt(&ok, 10);
    if (ok && n + 1 > m_untitled)
        m_untitled = n + 1;
}

QTreeWidgetItem* FVBookMarkView::newRow(const QString& name)
{
    auto* row = new QTreeWidgetItem();
    row->setText(0, name);
    row->setIcon(0, QIcon(FVNavi::themeResource(QStringLiteral("panel/bookmark_ico.png"))));
    return row;
}

QLineEdit* FVBookMarkView::editorOf(QTreeWidgetItem* row) const
{
    return row ? qobject_cast<QLineEdit*>(m_tree->itemWidget(row, 0)) : nullptr;
}

void FVBookMarkView::onUpdateContent()
{
    parse();
}

void FVBookMarkView::makePendingBookmark(QTreeWidgetItem* row, QString name)
{
    // m_adding lends the row to addBookmark for the time of the call. parse sets it to null before
    // it frees the rows, so a rebuild during the call leaves `still` null and the row is not
    // deleted a second time.
    m_adding = row;
    const bool made = addBookmark(name);
    QTreeWidgetItem* still = m_adding;
    m_adding = nullptr;
    // A row without its bookmark would stand between the manager's rows.
    if (!made && still)
        FVNavi::deleteRow(m_tree, still);
}

// A rebuild deletes every row: an add still being typed is made first, so the pending row
// is never used after it has gone and the typed name is kept.
void FVBookMarkView::endPendingAdd()
{
    if (!m_pending)
        return;
    QTreeWidgetItem* row = m_pending;
    // Cleared before the bookmark is made, so a nested parse or onFinishAdd finds nothing pending
    // and does not make it twice.
    m_pending = nullptr;
    m_editing = false;
    QLineEdit* editor = editorOf(row);
    const QString name = editor ? editor->text() : row->text(0);
    if (editor) {
        // Closing the editor can make it lose focus and emit editingFinished, which must not reach
        // onFinishAdd now.
        disconnect(editor, nullptr, this, nullptr);
        m_tree->setItemWidget(row, 0, nullptr);
    }
    makePendingBookmark(row, name);
}

void FVBookMarkView::parse()
{
    if (!m_tree || !m_scene)
        return;
    endPendingAdd();
    // deleteBookmark compares this count to learn whether its row outlived the call to the
    // manager.
    ++m_rebuilds;
    m_adding = nullptr;
    m_tree->clear();
    FVDocument* doc = m_scene->getDoc();
    if (doc) {
        FVDocBookmarkManager* manager = doc->getBookMarkManager();
        if (manager)
            FVNavi::reconnect(manager, &FVDocBookmarkManager::bookmarksReread, this, &FVBookMarkView::parse);
        for (int i = 0; manager && i < manager->getBookmarkCount(); ++i) {
            FVDocBookmark* mark = manager->getBookmark(i);
            if (!mark)
                continue;
            QTreeWidgetItem* row = newRow(mark->getName());
            FVNavi::setRowObject(row, mark);
            m_tree->addTopLevelItem(row);
            // Existing names count too, so the next default name does not collide with a numbered
            // one already in the document.
            noteName(mark->getName());
        }
    }
    m_tree->expandAll();
}

QString FVBookMarkView::selectBookmark() const
{
    auto* mark = FVNavi::rowObject<FVDocBookmark>(m_tree->currentItem());
    return mark ? mark->getName() : QString();
}

bool FVBookMarkView::currentPlace(int* page, QPoint* pos) const
{
    if (!m_scene)
        return false;
    *page = m_scene->firstPageNo();
    const QRect r = m_scene->getPageArea(*page);
    // The view's top-left corner measured from the page's corner: a vertical scroll of 1500 over a
    // page starting at 1200 gives 300. If the page starts further down than the scroll position,
    // the offset is negative, and the clamp to 0 below keeps negative coordinates from being
    // stored.
    const QPointF p(m_scene->horizontalScrollBar()->value() - r.left(),
                    m_scene->verticalScrollBar()->value() - r.top());
    const QPointF q = m_scene->viewPagePosTophysicalPagePos(*page, p);
    *pos = QPoint(qMax(0, FVNavi::roundHalfUp(q.x())), qMax(0, FVNavi::roundHalfUp(q.y())));
    return true;
}

bool FVBookMarkView::addBookmark(QString& name)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return false;
    FVDocBookmarkManager* manager = doc->getBookMarkManager();
    if (manager->getBookmarkByName(name)) {
        FVMessageBox::information(this, tr("提示"), tr("书签名重复，请重新命名"), 0x400, 1);
        // A duplicate is not refused but gets the default name; `name` is a reference, so the
        // change reaches the caller's variable.
        name = defaultName();
        if (m_adding)
            m_adding->setText(0, name);
    }
    int page = 0;
    QPoint pos;
    currentPlace(&page, &pos);
    FVDocBookmark* mark = manager->createBookmark(-1, page, name, pos);
    if (!mark)
        return false;
    noteName(name);
    if (m_adding) {
        FVNavi::setRowObject(m_adding, mark);
        m_adding->setText(0, name);
    }
    return true;
}

void FVBookMarkView::onAddBookmark()
{
    if (!m_tree)
        return;
    if (m_pending) {
        // A second add first completes the one in progress. onFinishAdd declines while the editor
        // has focus; the row is then still pending and no new one is started.
        onFinishAdd();
        if (m_pending)
            return;
    }
    if (!editPermitted()) {
        FVNavi::refuseEdit(this);
        return;
    }
    QTreeWidgetItem* row = newRow(defaultName());
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    m_tree->addTopLevelItem(row);
    m_tree->setCurrentItem(row);
    m_tree->editItem(row, 0);
    m_pending = row;
    if (QLineEdit* editor = editorOf(row)) {
        m_editing = true;
        connect(editor, &QLineEdit::editingFinished, this, &FVBookMarkView::onFinishAdd);
        return;
    }
    // No editor (the view is not on screen): the bookmark takes the default name at once.
    m_pending = nullptr;
    makePendingBookmark(row, row->text(0));
}

void FVBookMarkView::onFinishAdd()
{
    if (m_pending) {
        QTreeWidgetItem* row = m_pending;
        QLineEdit* editor = editorOf(row);
        // Enter also emits editingFinished, with the focus still in the editor. The row is left
        // pending then, and the signal sent when the focus leaves does the work.
        if (editor && editor->hasFocus())
            return;
        // Disconnected before the bookmark is made, so a later signal from the same editor cannot
        // start a second commit.
        if (editor)
            disconnect(editor, &QLineEdit::editingFinished, this, &FVBookMarkView::onFinishAdd);
        m_pending = nullptr;
        makePendingBookmark(row, editor ? editor->text() : row->text(0));
    }
    m_editing = false;
}

// Only opens the editor; the new name is applied in onFinishRename. Without an editor nothing is
// renamed, unlike an add, which then takes the default name.
bool FVBookMarkView::renameBookmark(QTreeWidgetItem* row)
{
    if (!row)
        return false;
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    m_tree->editItem(row, 0);
    QLineEdit* editor = editorOf(row);
    if (!editor)
        return false;
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    m_editing = true;
    connect(editor, &QLineEdit::editingFinished, this, &FVBookMarkView::onFinishRename);
    return true;
}

bool FVBookMarkView::renameBookmark(QTreeWidgetItem* row, const QString& name)
{
    auto* mark = FVNavi::rowObject<FVDocBookmark>(row);
    if (!mark)
        return false;
    const bool ok = mark->rename(name);
    // A false result is reported as a duplicate, and the row goes back to the name the bookmark
    // still has.
    if (!ok) {
        FVMessageBox::information(this, tr("提示"), tr("书签名重复，请重新命名"), 0x400, 1);
        row->setText(0, mark->getName());
    }
    noteName(name);
    return ok;
}

void FVBookMarkView::onRenameBookmark()
{
    if (QTreeWidgetItem* row = m_tree->currentItem())
        renameBookmark(row);
}

void FVBookMarkView::onFinishRename()
{
    if (!m_editing)
        return;
    auto* editor = qobject_cast<QLineEdit*>(sender());
    // The message box for a duplicate name can take the focus from the editor and raise
    // editingFinished again, so the signal is cut off before the rename.
    if (editor)
        disconnect(editor, &QLineEdit::editingFinished, this, &FVBookMarkView::onFinishRename);
    QTreeWidgetItem* row = m_tree->currentItem();
    if (row)
        renameBookmark(row, editor ? editor->text() : row->text(0));
    m_editing = false;
}

bool FVBookMarkView::resetBookmark(QTreeWidgetItem* row)
{
    auto* mark = FVNavi::rowObject<FVDocBookmark>(row);
    int page = 0;
    QPoint pos;
    if (!mark || !currentPlace(&page, &pos))
        return false;
    return mark->resetPosition(page, pos);
}

void FVBookMarkView::onResetBookmark()
{
    QTreeWidgetItem* row = m_tree ? m_tree->currentItem() : nullptr;
    if (!row)
        return;
    const QString name = row->text(0);
    const bool ok = resetBookmark(row);
    const QString text = tr("书签 ") + name + (ok ? tr(" 重设位置成功!") : tr(" 重设位置失败!"));
    FVMessageBox::information(this, tr("提示"), text, 0x400, 1);
}

bool FVBookMarkView::deleteBookmark(QTreeWidgetItem* row)
{
    // Looks for the pointer among the rows without dereferencing it, because a rebuild may have
    // freed the row while onDeleteBookmark was waiting for the answer.
    if (!row || m_tree->indexOfTopLevelItem(row) < 0)
        return false;
    auto* mark = FVNavi::rowObject<FVDocBookmark>(row);
    if (!mark) {
        FVNavi::deleteRow(m_tree, row);
        return false;
    }
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return false;
    FVDocBookmarkManager* manager = doc->getBookMarkManager();
    // If removing the bookmark sets off parse, the count goes from, say, 4 to 5 and the row has
    // already been freed; deleting it again would use freed memory.
    const quint64 rebuilds = m_rebuilds;
    const bool ok = manager->removeBookmark(managerIndex(manager, mark));
    if (ok && rebuilds == m_rebuilds)
        FVNavi::deleteRow(m_tree, row);
    return ok;
}

bool FVBookMarkView::deleteBookmark(const QString& name)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return false;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_tree->topLevelItem(i);
        if (row->text(0) == name) {
            FVDocBookmarkManager* manager = doc->getBookMarkManager();
            return manager->removeBookmark(managerIndex(manager, FVNavi::rowObject<FVDocBookmark>(row)));
        }
    }
    return false;
}

void FVBookMarkView::onDeleteBookmark()
{
    // Completes an open add first, which may also delete its row; that is why the current row is
    // read only afterwards.
    if (m_pending)
        onFinishAdd();
    if (!editPermitted()) {
        FVNavi::refuseEdit(this);
        return;
    }
    QTreeWidgetItem* row = m_tree ? m_tree->currentItem() : nullptr;
    if (!row)
        return;
    const QString text = tr("是否要删除书签 - ") + row->text(0) + QStringLiteral("?");
    if (FVMessageBox::information(this, tr("提示"), text, 0x4000 | 0x10000, 1) != 0x4000)
        return;
    deleteBookmark(row);
}

void FVBookMarkView::jumpToBookmark(const QString& name)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->text(0) == name) {
            onBookmarkItemClicked(m_tree->topLevelItem(i), 0);
            return;
        }
    }
}

QTreeWidgetItem* FVBookMarkView::AddItem(const QString& text, QTreeWidgetItem* parent)
{
    QTreeWidgetItem* row = newRow(text);
    if (parent)
        parent->addChild(row);
    else
        m_tree->addTopLevelItem(row);
    return row;
}

void FVBookMarkView::onBookmarkItemClicked(QTreeWidgetItem* item, int column)
{
    auto* mark = FVNavi::rowObject<FVDocBookmark>(item);
    if (!item || column != 0 || !m_scene || !mark)
        return;
    const int page = mark->pageNo();
    const QPoint pos = mark->pagePos();
    // Lower case makes the comparisons case-insensitive. An empty type goes to the page's start,
    // and one not listed below does nothing.
    const QString kind = mark->getType().toLower();
    if (kind.isEmpty()) {
        m_scene->gotoPage(page, QPoint(0, 0));
        return;
    }
    const QPointF v = m_scene->physicalPagePosToviewPagePos(page, QPointF(pos));
    const QPoint t(FVNavi::roundHalfUp(v.x()), FVNavi::roundHalfUp(v.y()));
    if (kind == QLatin1String("xyz")) {
        m_scene->changeZoomMode(4);
        // With a zoom of 0 the document's scale is not set here.
        if (mark->pageZoom() != 0) {
            if (FVDocument* doc = m_scene->getDoc())
                doc->setScale(mark->pageZoom());
        }
        m_scene->gotoPage(page, t);
    } else if (kind == QLatin1String("fit")) {
        m_scene->changeZoomMode(3);
        m_scene->gotoPage(page, QPoint(0, 0));
    } else if (kind == QLatin1String("fith")) {
        m_scene->changeZoomMode(1);
        m_scene->gotoPage(page, t);
    } else if (kind == QLatin1String("fitv")) {
        m_scene->changeZoomMode(2);
        m_scene->gotoPage(page, t);
    } else if (kind == QLatin1String("fitr")) {
        // The region is passed in the stored page coordinates, not in the converted ones used
        // above.
        m_scene->adaptPageRegion(page, QPointF(pos), QPointF(mark->pageEndPos()));
    }
}

void FVBookMarkView::onBookmarkPopMenu(QPoint pos)
{
    if (!m_tree)
        return;
    const bool permitted = editPermitted();
    for (QAction* a : actions4())
        a->setEnabled(permitted);
    QMenu* menu = FVNavi::newMenu(nullptr);
    if (QTreeWidgetItem* row = m_tree->itemAt(pos)) {
        // The actions work on the tree's current item, so the row under the cursor has to become
        // current first. On empty space no row is meant, so only adding is offered.
        m_tree->setCurrentItem(row);
        menu->addActions(actions4());
    } else {
        menu->addAction(m_addAct);
    }
    FVNavi::runMenu(menu, QCursor::pos());
    delete menu;
}
