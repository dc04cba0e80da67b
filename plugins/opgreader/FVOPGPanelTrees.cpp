/*
 * Fills the panel's four trees and carries out what the user does in them. initViews joins each
 * view to a model over the frame's document. Clicks in the outline and signature trees move the
 * scene to a page, while the attachment and component menus change the package through a
 * ContentComponent and then bring the trees up to date. The slots find their view by its fixed
 * position in m_views, so that order must not change.
 */
#include "FVOPGPanel.h"

#include "CatalogueSetDlg.h"
#include "FVDocAttachedManager.h"
#include "FVFileDialog.h"
#include "FVLauncher.h"
#include "FVMessageBox.h"
#include "FVUtil.h"
#include "OPGChildFrame.h"
#include "FVMenuStyle.h"
#include "OPGScene.h"
#include "OPGSignManager.h"
#include "OPGTreeModels.h"
#include "SectionSetDlg.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>

namespace {

void setUpView(QTreeView* v)
{
    v->setHeaderHidden(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->header()->setStretchLastSection(true);
    v->header()->setHighlightSections(false);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->header()->setDefaultSectionSize(FVUtil_scalePixel(30));
    // Titles of one package often differ only at their ends ("…第一部分", "…第二部分").
    v->setTextElideMode(Qt::ElideMiddle);
}

// Gives null for a null view, a view without a model and a model of another type, so callers need
// only one test.
template <class Model> Model* modelOf(QTreeView* v)
{
    return v ? qobject_cast<Model*>(v->model()) : nullptr;
}

}

void FVOPGPanel::initViews()
{
    OPGDocument* doc = m_frame ? m_frame->getDoc() : nullptr;
    auto* outline = new OPGOutlineView(this);
    auto* signatures = new OPGSignatureView(this);
    auto* attached = new OPGAttachedView(this);
    auto* components = new OPGComponentView(this);
    m_views[0] = outline;
    m_views[1] = signatures;
    m_views[2] = attached;
    m_views[3] = components;
    // The models live as long as the panel.
    auto* outlineModel = new OPGOutlineModel(doc);
    auto* signatureModel = new OPGSignatureModel(doc, m_frame ? m_frame->getScene() : nullptr);
    auto* attachedModel = new OPGAttachedModel(doc);
    auto* componentModel = new OPGComponentModel(doc);
    // The casts give the list one element type, which a braced list in a range-for needs. The
    // panel becomes the parent and deletes the models with itself.
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(outlineModel),
                                  static_cast<QAbstractItemModel*>(signatureModel),
                                  static_cast<QAbstractItemModel*>(attachedModel),
                                  static_cast<QAbstractItemModel*>(componentModel)})
        m->setParent(this);
    outline->setModel(outlineModel);
    signatures->setModel(signatureModel);
    attached->setModel(attachedModel);
    components->setModel(componentModel);
    for (QTreeView* v : m_views)
        setUpView(v);
    // Expanding works on the rows present at that moment, so it has to follow setModel.
    outline->expandAll();
    connect(outline, &QTreeView::clicked, this, &FVOPGPanel::onOutlineItemClicked);
    signatures->expandAll();
    connect(signatures, &QTreeView::clicked, this, &FVOPGPanel::onSignatureItemClicked);
    // With this policy the view emits customContextMenuRequested instead of handling the menu
    // event itself.
    attached->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(attached, &QTreeView::doubleClicked, this, &FVOPGPanel::onAttachedItemDoubleClicked);
    connect(attached, &QWidget::customContextMenuRequested, this, &FVOPGPanel::onAttachedCustomContextMenuRequested);
    components->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(components, &QWidget::customContextMenuRequested, this,
            &FVOPGPanel::onComponentCustomContextMenuRequested);
}

void FVOPGPanel::reset()
{
    // The model objects stay and only their content is rebuilt, so the views and their connections
    // remain valid.
    if (auto* m = modelOf<OPGOutlineModel>(m_views[0]))
        m->reset();
    if (auto* m = modelOf<OPGAttachedModel>(m_views[2]))
        m->reset();
    if (auto* m = modelOf<OPGSignatureModel>(m_views[1]))
        m->reset();
    if (auto* m = modelOf<OPGComponentModel>(m_views[3]))
        m->reset();
}

void FVOPGPanel::onOutlineItemClicked(QModelIndex index)
{
    // An invalid index has a null internal pointer, so the item test below covers it as well.
    auto* item = static_cast<OPGDocument::OPGOutlineItem*>(index.internalPointer());
    if (!m_frame || !m_frame->getScene() || !item)
        return;
    m_frame->getScene()->gotoPage(item->page, QPoint(item->x, item->y));
}

void FVOPGPanel::onSignatureItemClicked(QModelIndex index)
{
    auto* model = modelOf<OPGSignatureModel>(m_views[1]);
    OPGSignatureModel::OPGSignatureItem* item = model ? model->item(index) : nullptr;
    OPGDocument* doc = m_frame ? m_frame->getDoc() : nullptr;
    // Rows marked isSignature do nothing when clicked. The others carry in item->index the number
    // under which the sign manager finds the details.
    if (!item || item->isSignature || !doc || !doc->signManager() || !m_frame->getScene())
        return;
    const OPGCore::FVSignInfo* info = doc->signManager()->getSignInfo(item->index);
    if (!info || info->boundaries.isEmpty() || info->pages.isEmpty())
        return;
    // The jump goes to the first page and the first boundary, which is why both lists must hold
    // something. The boundary is in millimetres; int() drops the fraction of the converted pixel
    // position.
    const int page = info->pages.first().toInt();
    const QRect& b = info->boundaries.first();
    m_frame->getScene()->gotoPage(page, QPoint(int(doc->mmConvertToPx(b.left())), int(doc->mmConvertToPx(b.top()))));
}

void FVOPGPanel::onAttachedItemDoubleClicked(QModelIndex index)
{
    auto* model = modelOf<OPGAttachedModel>(m_views[2]);
    OPGAttachedModel::OPGAttachedItem* item = model ? model->item(index) : nullptr;
    // Only attachment rows open a file; a double click on a component row is left to the tree.
    if (!item || item->isComponent || !item->component)
        return;
    ContentComponent* c = item->component;
    // The row below its component doubles as the attachment number: row 2 reads the data, name and
    // suffix of number 2. The model must therefore list attachments in the component's own order.
    const int r = index.row();
    const QByteArray bytes = c->getAttachedFile(r);
    // Null when there is no frame or the temporary folder could not be made; the path then stays
    // empty and the user gets the error message.
    QTemporaryDir* folder = m_frame ? m_frame->attachmentFolder() : nullptr;
    // The stored name comes from the package: only its plain last part names a file, inside
    // the window's own folder, and an earlier copy is never replaced.
    const QString path = folder ? FVDocAttachedManager::freePath(
                                      folder->path(), FVDocAttachedManager::safeFileName(c->attachedName(r), c->attachedSuffix(r)))
                                : QString();
    // Empty data and an empty path are tested before open, so no file is created for them. A write
    // shorter than the data counts as a failure too.
    QFile file(path);
    if (bytes.isEmpty() || path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        FVMessageBox::information(this, tr("错误"), tr("文件打开失败"), 0x400, 1);
        return;
    }
    // Closing flushes the buffered bytes, so the program that opens the file finds all of them.
    file.close();
    FVLauncher::openFile(path);
}

void FVOPGPanel::onAttachedCustomContextMenuRequested(QPoint pos)
{
    QTreeView* view = m_views[2];
    auto* model = modelOf<OPGAttachedModel>(view);
    // pos is in viewport coordinates, as indexAt expects, while the menu is opened at the global
    // cursor position.
    const QModelIndex index = view->indexAt(pos);
    OPGAttachedModel::OPGAttachedItem* item = model ? model->item(index) : nullptr;
    if (!item || !item->component)
        return;
    QMenu menu;
    menu.setStyleSheet(FVMenu_styleSheet(20, false));
    // One action with two meanings: a component row offers to add an attachment, an attachment row
    // to delete itself.
    QAction* action = menu.addAction(item->isComponent ? tr("添加附件") : tr("删除"));
    ContentComponent* c = item->component;
    if (item->isComponent && !c->acceptsAttachments()) {
        // What lies inside a nested package is kept as it was read.
        action->setEnabled(false);
        action->setToolTip(tr("嵌套封装包内的组件不能添加附件"));
        menu.setToolTipsVisible(true);
    }
    // Any other result ends the slot before the package is touched.
    if (FVExecMenu(&menu, QCursor::pos()) != action)
        return;
    if (item->isComponent) {
        const QString path = getOpenFileName(this, QString(), QString(), tr("所有文件(*.*)"));
        if (path.isEmpty())
            return;
        // Taken before the add, to tell a new attachment from a replaced one: 3 then 4 inserts one
        // row, 3 then 3 resets the whole model.
        const int before = c->attachedCount();
        if (!c->addAttachedFile(path)) {
            FVMessageBox::information(this, tr("提示"), tr("无法添加附件：%1").arg(QFileInfo(path).fileName()), 0x400,
                                      1);
            return;
        }
        // An attachment of the same name is replaced: no new row then.
        if (c->attachedCount() > before)
            model->addAttachedFile(index);
        else
            model->reset();
    } else if (c->delAttachedFile(index.row())) {
        // The row goes only after the component has dropped the file, so tree and package agree
        // when the deletion is refused.
        model->delAttachedFile(index);
    }
}

void FVOPGPanel::onComponentCustomContextMenuRequested(QPoint pos)
{
    QTreeView* view = m_views[3];
    auto* model = modelOf<OPGComponentModel>(view);
    ContentComponent* component = model ? model->component(view->indexAt(pos)) : nullptr;
    // The root component has no parent and gets no menu, so it can be neither deleted nor
    // configured here.
    if (!m_frame || !m_frame->getScene() || !component || !component->parentComponent())
        return;
    QMenu menu;
    menu.setStyleSheet(FVMenu_styleSheet(20, false));
    QAction* remove = menu.addAction(tr("删除"));
    QAction* catalogue = menu.addAction(tr("目录设置"));
    QAction* section = menu.addAction(tr("分隔页设置"));
    QAction* chosen = FVExecMenu(&menu, QCursor::pos());
    OPGScene* scene = m_frame->getScene();
    if (chosen == remove) {
        // The parent removes its child. The component's name is read only when that was refused;
        // after a successful deletion the pointer is not used again.
        if (!component->parentComponent()->deleteComponent(component)) {
            // A nested package is kept as it was read; its parts cannot change.
            const QString why = component->parentComponent()->parentComponent()
                                    ? tr("“%1”属于嵌套的封装包，不能单独删除。").arg(component->name())
                                    : tr("“%1”不能删除。").arg(component->name());
            FVMessageBox::information(this, tr("提示"), why, 0x400, 1);
            return;
        }
        // The scene is rebuilt first, so the page buttons and the trees are refreshed against the
        // changed package.
        scene->reset();
        m_frame->dynamicCall(QStringLiteral("updatePageBtn"), {});
        reset();
    } else if (chosen == catalogue || chosen == section) {
        // The dialog has the panel as parent, but the unique_ptr deletes it at the end of this
        // branch, so used dialogs do not pile up until the panel closes.
        std::unique_ptr<QDialog> dialog;
        if (chosen == catalogue)
            dialog.reset(new CatalogueSetDlg(component, this));
        else
            dialog.reset(new SectionSetDlg(component, this));
        // 1 is QDialog::Accepted; after any other result the view is left as it is.
        if (dialog->exec() != 1)
            return;
        scene->reset();
        // A separator page changes the page count: the page field and its label follow.
        m_frame->dynamicCall(QStringLiteral("updatePageBtn"), {});
        reset();
    }
}
