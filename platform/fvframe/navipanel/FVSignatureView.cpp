/*
 * Lists the signatures of a document as a tree: a top-level row for a signature that names a
 * company, with result, signer, time and pages as child lines. onUpdateContent ties the signals of
 * the document and its signature manager to this panel; updateSign then verifies again, empties
 * the tree and refills it. A top-level row carries the manager's index, which a click uses to read
 * the signature anew and scroll the page view to it.
 */
#include "FVSignatureView.h"

#include "FVDocRecords.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVNaviCommon.h"
#include "FVSignTime.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"
#include "OESPluginManager.h"
#include "OESRecords.h"

#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QScopedValueRollback>
#include <memory>

FVSignatureView::FVSignatureView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    initCtrl();
}

void FVSignatureView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("数字签名"), 40);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("数字签名"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVSignatureView::onItemClicked);
    // Tooltip events go to the viewport, not to the tree itself, so the filter has to sit there.
    m_tree->viewport()->installEventFilter(this);
}

bool FVSignatureView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != m_tree->viewport())
        return FVPanelView::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex row = m_tree->indexAt(help->pos());
    const QRect cell = m_tree->visualRect(row);
    // The time and the vendor are what a narrow panel cuts first; the whole line is a hover away.
    if (row.isValid() && m_tree->sizeHintForIndex(row).width() > cell.width())
        QToolTip::showText(help->globalPos(), row.data().toString(), m_tree->viewport(), cell);
    else
        QToolTip::hideText();
    // Also reported as handled when no text was shown, so the tree's own tooltip code does not run
    // after it.
    return true;
}

void FVSignatureView::resizeEvent(QResizeEvent* event)
{
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

QString FVSignatureView::verdictText(int state)
{
    switch (state) {
    case FVSignValid: return tr("验证成功，签名有效");
    // A document changed after signing fails like a broken value: the signature no longer holds.
    case FVSignInvalid:
    case FVSignModified: return tr("验证失败，签名失效");
    case FVSignUnverifiable: return tr("无法验证");
    default: return tr("未验证");
    }
}

void FVSignatureView::onUpdateContent()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc) {
        FVDocSignatureManager* m = doc->getSignatureManager();
        if (m) {
            FVNavi::reconnect(m, &FVDocSignatureManager::addSignatureSuccess, this, &FVSignatureView::updateSign);
            FVNavi::reconnect(m, &FVDocSignatureManager::deleteSignatureSuccess, this, &FVSignatureView::updateSign);
        }
        FVNavi::reconnect(doc, &FVDocument::removePageFinished, this, &FVSignatureView::updateSign);
        FVNavi::reconnect(doc, &FVDocument::insertPageFinished, this, &FVSignatureView::updateSign);
        FVNavi::reconnect(doc, &FVDocument::movePageFinished, this, &FVSignatureView::updateSign);
        FVNavi::reconnect(doc, &FVDocument::documentSave, this, &FVSignatureView::documentSave);
    }
    // A filled tree is left alone here and follows the signals above. With no rows at all, each
    // call verifies again.
    if (m_tree->topLevelItemCount() == 0)
        updateSign();
}

// Returns null before the tree is touched when there is no document or manager; updateSign then
// stops with the rows unchanged.
FVDocSignatureManager* FVSignatureView::clearAndVerify()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    FVDocSignatureManager* m = doc ? doc->getSignatureManager() : nullptr;
    if (!m)
        return nullptr;
    QVector<stOESinterface*> components;
    // Owns the interface for this call only. The list holds the bare pointer, so it must not be
    // used once the function has returned. Without a default plug-in the list stays empty and
    // verification still runs.
    std::unique_ptr<stOESinterface> component;
    if (OES::stOESInfo* oes = OES::OESPluginManager::instance()->getDefaultOES()) {
        component.reset(new stOESinterface);
        component->funcTable = oes->funcTable;
        component->providerName = oes->providerName;
        components << component.get();
    }
    m_tree->clear();
    m->verifyAllSignatures(components);
    return m;
}

void FVSignatureView::updateSign()
{
    // Verifying and refilling can set off signals that lead back here. The inner call returns at
    // once, and the rollback clears the flag on each way out, the early return included.
    if (m_building)
        return;
    const QScopedValueRollback<bool> building(m_building, true);
    FVDocSignatureManager* m = clearAndVerify();
    if (!m)
        return;
    for (int i = 0; i < m->signCount(); ++i)
        if (QTreeWidgetItem* row = signatureRow(i, m->getSignInfo(i)))
            m_tree->addTopLevelItem(row);
    m_tree->expandAll();
    m_scene->updateView(-1);
}

QTreeWidgetItem* FVSignatureView::signatureRow(int index, const FVSignatureInfo& s)
{
    if (s.company.isEmpty())
        return nullptr;
    QTreeWidgetItem* row =
        newSignRow(tr("签章厂商：%1").arg(s.company),
                   {tr("验章结果：%1").arg(verdictText(s.verifyState)), tr("签章人：%1").arg(s.signer),
                    tr("签章时间：%1").arg(formatSignTime(s.signTime)), tr("域：位于第%1页").arg(s.pages)});
    // The manager's index: rows of nameless signatures are left out.
    row->setData(0, Qt::UserRole, index);
    return row;
}

QTreeWidgetItem* FVSignatureView::newSignRow(const QString& head, const QStringList& lines)
{
    // The 0 is the item type, not a parent. The row belongs to nobody until updateSign adds it to
    // the tree, which then owns it together with its children.
    auto* row = new QTreeWidgetItem(0);
    row->setText(0, head);
    for (const QString& line : lines) {
        auto* child = new QTreeWidgetItem(0);
        child->setText(0, line);
        row->addChild(child);
    }
    return row;
}

void FVSignatureView::onItemClicked(QTreeWidgetItem* item, int)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    // Child lines have a parent and carry no index, so a click on them does nothing.
    if (!item || item->parent() || !doc || !doc->getSignatureManager())
        return;
    bool ok = false;
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    if (!ok)
        return;
    const FVSignatureInfo s = doc->getSignatureManager()->getSignInfo(index);
    // The same test as in signatureRow, repeated because the entry at this index is read anew and
    // need not be the one the row was made from.
    if (s.company.isEmpty())
        return;
    // The page text may be a comma-separated list, of which the first entry counts: "3,4" goes to
    // page 3. Text that is no number gives 0.
    const int page = s.pages.section(QLatin1Char(','), 0, 0).trimmed().toInt();
    const QPointF p = m_scene->physicalPagePosToviewPagePos(page, QPointF(s.posX, s.posY));
    m_scene->gotoPage(page, QPoint(FVNavi::roundHalfUp(p.x()), FVNavi::roundHalfUp(p.y())));
}
