// The grid under the mouse: selection, dragging pages, border auto-scroll, zoom and the menu.
#include "PageEditScene.h"

#include "FVDocViewScene.h"
#include "FVFileDialog.h"
#include "FVMenuStyle.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
int sp(int n)
{
    return FVUtil_scalePixel(n);
}
}

// Pages count from 1, so 0 can stand for no page, be it for want of a document or because the
// point lies in a gap. The search runs from the cell firstCellIndex() gives to the first one below
// the viewport, so a mouse move need not scan a long document.
int PageEditScene::pageAt(const QPoint& pos) const
{
    if (!m_doc)
        return 0;
    const int count = m_doc->getPageCount();
    for (int page = firstCellIndex() + 1; page <= count; ++page) {
        const QRect cell = cellRect(page);
        // Edges included: the cell's right and bottom borders still hit it.
        if (pos.x() >= cell.left() && pos.x() <= cell.left() + cell.width() && pos.y() >= cell.top()
            && pos.y() <= cell.top() + cell.height())
            return page;
        if (cell.top() > viewport()->height())
            break;
    }
    return 0;
}

bool PageEditScene::canEdit() const
{
    return m_doc && m_doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool();
}

void PageEditScene::mousePressEvent(QMouseEvent* e)
{
    if (e->buttons() != Qt::LeftButton || !m_doc)
        return;
    // A new drag starts without a target: the last drag's must not take this one's drop.
    m_dropPage = 0;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Shift or Ctrl builds on the old selection in the move mode; in any other case a press starts
    // from an empty one.
    if (!((shift || ctrl) && m_pageOperator == OpeMove))
        m_selectedPages.clear();
    if (m_columns <= 0)
        return;
    const int page = pageAt(e->pos());
    if (page > 0) {
        // A press without Shift sets the anchor that later Shift presses measure from. Shift keeps
        // an existing anchor; without one it takes the last selected page, or the pressed page
        // itself.
        if (!shift)
            m_anchorPage = page;
        else if (m_anchorPage == 0)
            m_anchorPage = m_selectedPages.isEmpty() ? page : m_selectedPages.last();
        if (!m_selectedPages.contains(page)) {
            // m_pressedPage is what mouseMoveEvent drags. A Ctrl press on a selected page takes
            // the other branch and does not set it, so it deselects without starting a drag.
            m_pressedPage = page;
            m_selectedPages << page;
        } else {
            m_selectedPages.removeAll(page);
        }
        // The range replaces what was toggled above and is filled upwards in either direction:
        // anchor 6 and a press on 3 select 3, 4, 5, 6. The highest page thus comes last, which is
        // the one lastSelectedOr picks.
        if (m_pageOperator == OpeMove && shift && m_anchorPage > 0) {
            m_selectedPages.clear();
            for (int p = qMin(m_anchorPage, page); p <= qMax(m_anchorPage, page); ++p)
                m_selectedPages << p;
        }
    }
    m_pressPos = e->pos();
    viewport()->update();
}

void PageEditScene::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() != Qt::LeftButton || !canEdit() || m_pressedPage < 1)
        return;
    // A drag begins once the pointer has gone 10 pixels along either axis: 10 across and 0 down is
    // enough, 9 and 9 is still a click.
    if (!m_dragging && qAbs(e->pos().x() - m_pressPos.x()) < 10 && qAbs(e->pos().y() - m_pressPos.y()) < 10)
        return;
    m_dragging = true;
    m_movePos = e->pos();
    if (m_columns <= 0)
        return;
    const int page = pageAt(m_movePos);
    // Between cells pageAt answers 0 and the last target stands, so a release in a gap still drops
    // there.
    if (page > 0) {
        m_dropPage = page;
        if (m_pageOperator != OpeExchange)
            m_dropBefore = m_movePos.x() <= cellRect(page).left() + float(sp(410)) * m_scale * 0.5;
    }
    // A page moved or exchanged onto itself would change nothing, so the target is cleared; a copy
    // may land beside its own source.
    if (m_dropPage == m_pressedPage && m_pageOperator != OpeCopy)
        m_dropPage = 0;
    if (m_movePos.y() < sp(20) || m_movePos.y() > height() - sp(20)) {
        if (!m_borderScrollTimer.isActive())
            m_borderScrollTimer.start();
    } else {
        m_borderScrollTimer.stop();
    }
    viewport()->update();
}

void PageEditScene::mouseReleaseEvent(QMouseEvent* e)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    // A release during a scroll animation ends the drag without a drop, as the cells are still
    // moving under the pointer.
    const bool drop = e->button() == Qt::LeftButton && m_scrollAnimation.state() != QAbstractAnimation::Running
                      && m_dragging && m_dropPage >= 1;
    if (drop && performDrop(m_pressedPage, m_dropPage)) {
        frame->getView()->reset();
        m_selectedPages.clear();
        layout();
        postRenderTask(true);
        if (FVDocument* doc = frame->getView()->getDoc())
            doc->changeDocStatus(true);
        if (m_pageOperator == OpeCopy)
            frame->updateRibbons(8);
    }
    m_pressedPage = 0;
    m_dragging = false;
    m_borderScrollTimer.stop();
    viewport()->update();
}

// s is the dragged page and t the target, both numbered before the move. Taking s out shifts the
// later pages down by one, hence the smaller numbers when moving forward: page 2 dropped before
// page 5 goes to 4, giving 1 3 4 2 5. Page 5 dropped after page 2 goes to 3, giving 1 2 5 3 4.
bool PageEditScene::performDrop(int s, int t)
{
    switch (m_pageOperator) {
    case OpeMove:
        if (m_dropBefore)
            return m_doc->movePage(s, t < s ? t : t - 1);
        return m_doc->movePage(s, t < s ? t + 1 : t);
    case OpeCopy:
        return m_doc->copyPage(s, m_dropBefore ? t : t + 1);
    case OpeExchange:
        // Neighbours change places with a single move.
        if (t + 1 == s)
            return m_doc->movePage(t, s);
        if (t == s + 1)
            return m_doc->movePage(s, t);
        // Two moves; once the first is done the order has changed, so the grid refreshes
        // whatever the second one answers.
        if (t < s ? !m_doc->movePage(s, t + 1) : !m_doc->movePage(t, s + 1))
            return false;
        // With s = 5 and t = 2 the first move, 5 to 3, gives 1 2 5 3 4; this one, 2 to 5, gives 1
        // 5 3 4 2.
        if (t < s)
            m_doc->movePage(t, s);
        else
            m_doc->movePage(s, t);
        return true;
    }
    return false;
}

void PageEditScene::onBorderScrollTimeout()
{
    if (m_scrollAnimation.state() == QAbstractAnimation::Running || !m_dragging)
        return;
    // The pointer is asked for here because a mouse held still sends no move events while the
    // timer ticks.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const bool top = pos.y() < sp(20);
    const bool bottom = pos.y() > height() - sp(20);
    if (!top && !bottom)
        return;
    const int value = verticalScrollBar()->value();
    m_scrollAnimation.setDuration(200);
    m_scrollAnimation.setTargetObject(verticalScrollBar());
    m_scrollAnimation.setPropertyName("value");
    m_scrollAnimation.setStartValue(value);
    // One step is half the widget's height: with a height of 600, a value of 1000 goes to 700 or
    // 1300. The scroll bar clamps values beyond its ends.
    m_scrollAnimation.setEndValue(top ? value - height() * 0.5 : value + height() * 0.5);
    m_scrollAnimation.start();
}

void PageEditScene::wheelEvent(QWheelEvent* e)
{
    if (m_dragging)
        return;
    // The event's own modifiers: the keyboard state when the wheel turned.
    if (e->modifiers() != Qt::ControlModifier) {
        QScrollArea::wheelEvent(e);
        return;
    }
    m_scale = qBound(0.4f, m_scale + (e->angleDelta().y() > 0 ? 0.1f : -0.1f), 4.0f);
    layout();
    postRenderTask(true);
}

void PageEditScene::onCustomContextMenuRequested(QPoint pos)
{
    if (!m_doc)
        return;
    QMenu menu(this);
    menu.setStyleSheet(FVMenu_styleSheet(10, true));
    const bool edit = canEdit();
    // Extraction exports pages: it follows the window's export rule, not the edit right.
    const bool exportable = m_mainWindow
                            && m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ExportEnable")})
                                   .toBool()
                            && m_doc->getDocProperty(QStringLiteral("PermsExport"), -1, true).toBool();
    QAction* insertEmpty = menu.addAction(tr("插入空白页"));
    QAction* insertFileAct = menu.addAction(tr("插入文件"));
    QAction* replace = menu.addAction(tr("替换页面"));
    QAction* extract = menu.addAction(tr("提取页面"));
    QAction* remove = menu.addAction(tr("删除页面"));
    insertEmpty->setEnabled(edit);
    insertFileAct->setEnabled(edit);
    replace->setEnabled(edit);
    extract->setEnabled(exportable);
    remove->setEnabled(edit && m_doc->getPageCount() != 1);
    QAction* chosen = FVExecMenu(&menu, viewport()->mapToGlobal(pos));
    // An empty list or -1 tells the command to take its pages from the selection.
    if (chosen == remove)
        deletePages({});
    else if (chosen == insertEmpty)
        insertEmptyPage(-1);
    else if (chosen == insertFileAct)
        insertFile(-1);
    else if (chosen == replace)
        replacePage(-1);
    else if (chosen == extract)
        extractPages({});
}
