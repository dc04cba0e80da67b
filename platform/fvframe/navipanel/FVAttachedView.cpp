/*
 * Lists a document's attachments in a one-column tree and lets the user add, delete, export and
 * open them. A row keeps the index of its attachment in the manager, and the handlers read it back
 * through rowIndex(). They fetch the manager afresh from manager(), which also checks the edit
 * permission where asked. After a successful add or delete, onUpdateContent() compares the rows
 * with the manager and rebuilds them if they differ, so a row pointer must not be kept across a
 * change.
 */
#include "FVAttachedView.h"

#include "FVDocAttachedManager.h"
#include "FVDocRecords.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVLauncher.h"
#include "FVMessageBox.h"
#include "FVNaviCommon.h"
#include "FVPushButton.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"
#include "FVWriteTargets.h"

#include <fvbase/location.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidgetItem>

FVAttachedView::FVAttachedView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    initCtrl();
}

void FVAttachedView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("附件"), 40);
    m_addBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_add.svg"), tr("添加附件"));
    m_deleteBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_delete.svg"), tr("删除附件"));
    m_exportBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_export.svg"), tr("导出附件"));
    // Nothing is selected yet; from here on onItemSelectionChanged() switches both buttons.
    m_deleteBtn->setEnabled(false);
    m_exportBtn->setEnabled(false);
    connect(m_addBtn, &QPushButton::clicked, this, &FVAttachedView::onAddBtnClicked);
    connect(m_deleteBtn, &QPushButton::clicked, this, &FVAttachedView::onDeleteBtnClicked);
    connect(m_exportBtn, &QPushButton::clicked, this, &FVAttachedView::onExportBtnClicked);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("附件"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &FVAttachedView::onItemDoubleClicked);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &FVAttachedView::onItemSelectionChanged);
}

// Places the children by hand, the buttons in steps of 12 scaled pixels from the right edge: at
// scale 1 and a width of 300, export stands at 264, delete at 240 and add at 216.
void FVAttachedView::resizeEvent(QResizeEvent* event)
{
    const int w = width(), u = FVUtil_scalePixel(12);
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_exportBtn->move(w - 3 * u, FVUtil_scalePixel(35));
    m_deleteBtn->move(w - 5 * u, FVUtil_scalePixel(35));
    m_addBtn->move(w - 7 * u, FVUtil_scalePixel(35));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(60), w - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(60));
    FVPanelView::resizeEvent(event);
}

// The manager's index as stored by appendRow(), not the row's place in the tree; -1 for a null
// row.
int FVAttachedView::rowIndex(const QTreeWidgetItem* row)
{
    return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

QString FVAttachedView::toolTipFor(const FVAttachedInfo& info)
{
    // One arg() call fills the five places in a single pass; with chained calls a file name
    // holding %2 would itself be taken for a place to fill.
    return tr("文件名：%1\n大　小：%2\n用　途：%3\n创建时间：%4\n修改时间：%5")
        .arg(info.fileName, info.fileSize, info.usage, info.createTime, info.modifyTime);
}

// Null means stop: there is no document, or `edit` is set and editing is not permitted. In the
// second case the user has been told already, so callers just return.
FVDocAttachedManager* FVAttachedView::manager(bool edit)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return nullptr;
    if (edit && !FVNavi::editPermitted(doc)) {
        FVNavi::refuseEdit(this);
        return nullptr;
    }
    return doc->getAttachedManager();
}

void FVAttachedView::appendRow(const FVAttachedInfo& info, int index)
{
    auto* row = new QTreeWidgetItem(QTreeWidgetItem::Type);
    row->setText(0, info.fileName);
    row->setData(0, Qt::ToolTipRole, toolTipFor(info));
    row->setData(0, Qt::UserRole, index);
    m_tree->addTopLevelItem(row);
    // Hiding works only once the row belongs to a tree, so this comes after addTopLevelItem().
    row->setHidden(!info.visible);
}

// The rows follow the manager's attachments, one row each; they are built again only when they
// differ, so that a selection stays.
void FVAttachedView::onUpdateContent()
{
    FVDocAttachedManager* m = manager(false);
    const int n = m ? m->attachmentCount() : 0;
    QList<QPair<int, FVAttachedInfo>> listed;
    for (int i = 0; i < n; ++i) {
        const FVAttachedInfo r = m->attachmentInfo(i);
        // Entries without a name get no row, so row number and index can differ: the names "a", ""
        // and "b" are listed with indexes 0 and 2.
        if (!r.fileName.isEmpty())
            listed.append({i, r});
    }
    // Index and name are compared in order. Without a manager the list is empty, so rows left from
    // before are cleared.
    bool same = listed.size() == m_tree->topLevelItemCount();
    for (int i = 0; same && i < listed.size(); ++i) {
        const QTreeWidgetItem* row = m_tree->topLevelItem(i);
        same = rowIndex(row) == listed[i].first && row->text(0) == listed[i].second.fileName;
    }
    if (same)
        return;
    m_tree->clear();
    for (const auto& entry : qAsConst(listed))
        appendRow(entry.second, entry.first);
}

void FVAttachedView::onItemSelectionChanged()
{
    const bool any = !m_tree->selectedItems().isEmpty();
    m_deleteBtn->setEnabled(any);
    m_exportBtn->setEnabled(any);
}

void FVAttachedView::onAddBtnClicked()
{
    FVDocAttachedManager* m = manager(true);
    if (!m)
        return;
    const QString path = getOpenFileName(this, "", QString(), tr("所有文件(*.*)"));
    if (path.isEmpty())
        return;
    // One attachment per name (in any case), as the list shows them: a second one would be
    // stored beside the first where no row leads to it.
    const QString name = QFileInfo(path).fileName();
    // Runs over the manager's entries, not the rows, so an attachment whose row is hidden counts
    // too: "Report.pdf" is refused beside "report.PDF".
    for (int i = 0; i < m->attachmentCount(); ++i)
        if (m->attachmentInfo(i).fileName.compare(name, Qt::CaseInsensitive) == 0) {
            FVMessageBox::information(this, tr("提示"), tr("文档中已有名为“%1”的附件，未添加。").arg(name),
                                      FVMessageBox::Ok, FVMessageBox::Information);
            return;
        }
    if (!m->addAttachment(path))
        return;
    // The document's change report may have listed it already.
    onUpdateContent();
}

void FVAttachedView::onExportBtnClicked()
{
    FVDocAttachedManager* m = manager(true);
    // A null manager gives an empty selection, so one test covers both cases; the tree allows a
    // single selection, so first() is all of it.
    const QList<QTreeWidgetItem*> sel = m ? m_tree->selectedItems() : QList<QTreeWidgetItem*>();
    if (sel.isEmpty())
        return;
    const int index = rowIndex(sel.first());
    // A plain name, in a folder of the user's: the document names neither the place nor a path.
    const QString name = m->attachmentFileName(index);
    const QString filter = tr("文件(*.%1)").arg(QFileInfo(name).suffix());
    const QString dest = getSaveFileName(this, "导出", exportFolder() + QLatin1Char('/') + name, filter);
    if (dest.isEmpty() || !FVWriteTargets::notOpenDocument(this, dest))
        return;
    // Remembered before saving, so the folder is offered again even after a failed export.
    FVGlobalManager::instance()->setLastSaveFilePath(QFileInfo(dest).absolutePath());
    QString why;
    if (!m->saveAttachment(index, dest, &why))
        FVMessageBox::information(this, tr("错误"), tr("导出附件失败！") + QLatin1Char('\n') + tr("原因：%1").arg(why),
                                  0x400, 1);
}

// Picks the folder the save dialog starts in: the document's own if it is a local file in an
// existing folder that FVIsPrivatePath() does not claim, then the last one saved to if it still
// exists, then the home folder.
QString FVAttachedView::exportFolder() const
{
    const FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    const QString file = doc && !doc->isNew() && !doc->isUrl() ? doc->fileName() : QString();
    const QFileInfo own(fvbase::localPathOf(file));
    if (!file.isEmpty() && own.isAbsolute() && own.absoluteDir().exists() && !FVIsPrivatePath(own.absoluteFilePath()))
        return own.absolutePath();
    const QString last = FVGlobalManager::instance()->lastSaveFilePath();
    return QFileInfo(last).isDir() ? last : QDir::homePath();
}

void FVAttachedView::onDeleteBtnClicked()
{
    FVDocAttachedManager* m = manager(true);
    const QList<QTreeWidgetItem*> sel = m ? m_tree->selectedItems() : QList<QTreeWidgetItem*>();
    if (sel.isEmpty())
        return;
    QTreeWidgetItem* row = sel.first();
    const int answer = FVMessageBox::information(this, tr("提示"), tr("是否要删除附件 - ") + row->text(0) + QLatin1Char('?'),
                                                 0x4000 | 0x10000, 1);
    // Any answer but 0x4000 keeps the attachment.
    if (answer != 0x4000)
        return;
    if (!m->deleteAttachment(rowIndex(row)))
        return;
    // The document's change report may have rebuilt the rows already: `row` is not used again.
    onUpdateContent();
}

void FVAttachedView::onItemDoubleClicked(QTreeWidgetItem* item, int)
{
    // Opening asks for no edit permission, unlike the three buttons.
    FVDocAttachedManager* m = item ? manager(false) : nullptr;
    if (!m)
        return;
    const QString path = m->attachmentFilePath(rowIndex(item));
    if (path.isEmpty()) {
        FVMessageBox::information(this, tr("错误"), tr("文件打开失败"), 0x400, 1);
        return;
    }
    FVLauncher::openFile(path);
}
