// The grid's page commands: delete, rotate, extract, clip, insert, replace and append.
#include "PageEditScene.h"

#include "ClipPageDlg.h"
#include "Export.h"
#include "FVAppendFileDlg.h"
#include "FVDocViewScene.h"
#include "FVDocument_Ofd.h"
#include "FVFixedChildFrame.h"
#include "FVInsertEmptyPageDlg.h"
#include "FVInsertFileDlg.h"
#include "FVSignedEdit.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPageDlgSupport.h"
#include "FVReplacePageDlg.h"

#include <algorithm>

namespace {
// A refusal with the document's own reason when it gave one.
QString failure(const QString& what, FVDocument* doc)
{
    const QString why = doc ? doc->lastError() : QString();
    return why.isEmpty() ? what : QStringLiteral("%1：%2").arg(what, why);
}
}

FVFixedChildFrame* PageEditScene::activeFrame() const
{
    auto* frame = qobject_cast<FVFixedChildFrame*>(m_mainWindow ? m_mainWindow->activeMdiChild() : nullptr);
    // A frame is answered only when the active child, its view and m_doc all exist, so the
    // commands that got one use the view and m_doc without testing again.
    return frame && frame->getView() && m_doc ? frame : nullptr;
}

void PageEditScene::notice(const QString& text)
{
    FVMessageBox::information(this, tr("提示"), text, 0x400, 1);
}

// The list comes by value, so sorting it leaves the selection in its own order. unique drops only
// neighbouring duplicates and needs the sort first: 5, 2, 5, 3 becomes "2,3,5".
QString PageEditScene::sortedPageList(QList<int> pages) const
{
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    QStringList parts;
    for (int p : pages)
        parts << tr("%1").arg(p);
    return parts.join(QLatin1Char(','));
}

int PageEditScene::lastSelectedOr(int none) const
{
    // The last entry need not be the highest page: with 7 selected and then 3 added, the answer is
    // 3.
    return m_selectedPages.isEmpty() ? none : m_selectedPages.last();
}

QString PageEditScene::chooseSourceFile()
{
    return pagedlg::pickSourceFile(this);
}

// The common end of commands that change pages. The selection is cleared because its numbers may
// now belong to other pages, and the layout is rebuilt before new renders are asked for. A null
// `changed` skips the status change.
void PageEditScene::refreshAfterChange(FVFixedChildFrame* frame, FVDocument* changed)
{
    frame->getView()->reset();
    m_selectedPages.clear();
    layout();
    postRenderTask(true);
    if (changed)
        changed->changeDocStatus(true);
    frame->updateRibbons(8);
}

void PageEditScene::deletePages(QList<int> pages)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    if (pages.isEmpty())
        pages = m_selectedPages;
    if (pages.isEmpty()) {
        notice(tr("请先选择需要删除的页面！"));
        return;
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // Duplicates are gone by now, so the size is the true number of pages to delete: three
    // distinct pages out of three are refused.
    if (pages.size() >= m_doc->getPageCount()) {
        notice(tr("不能删除全部页面！"));
        return;
    }
    QStringList numbers;
    for (int p : pages)
        numbers << QString::number(p);
    const QString question = tr("是否要删除页面 - 第") + numbers.join(tr("、")) + tr("页?");
    // The confirm call comes first, and a refusal there skips the question altogether.
    if (!FVSignedEdit::confirm(m_mainWindow, m_doc)
        || FVMessageBox::information(this, tr("提示"), question, 0x4000 | 0x10000, 1) != 0x4000)
        return;
    // From the last page down, so the numbers still to delete keep their pages.
    bool any = false;
    // With |= deletePage still runs for the remaining pages after one fails or succeeds, and a
    // single success is enough for the refresh.
    for (int i = pages.size() - 1; i >= 0; --i)
        any |= m_doc->deletePage(pages.at(i));
    if (any)
        refreshAfterChange(frame, m_doc);
}

void PageEditScene::setRotate(int angle)
{
    if (m_selectedPages.isEmpty()) {
        notice(tr("请先选择需要旋转的页面！"));
        return;
    }
    FVFixedChildFrame* frame = activeFrame();
    // Rotation is for OFD documents; with another kind the command ends without a notice.
    if (!frame || !qobject_cast<FVDocument_Ofd*>(m_doc))
        return;
    const QString list = sortedPageList(m_selectedPages);
    m_doc->setRotate(angle, list);
    // Rotating does not renumber pages, so just the listed ones are updated in the view, and the
    // selection stays for another turn.
    for (const QString& p : list.split(QLatin1Char(',')))
        frame->getView()->updateView(p.toInt());
    postRenderTask(true);
}

void PageEditScene::extractPages(QList<int> pages)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    if (pages.isEmpty())
        pages = m_selectedPages;
    // With nothing selected the export dialog starts from page 1.
    if (pages.isEmpty())
        pages << 1;
    Export dlg(frame);
    dlg.setPageArea(sortedPageList(pages));
    dlg.exec();
}

void PageEditScene::clipPage(QList<int> pages)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    if (pages.isEmpty())
        pages = m_selectedPages;
    if (!frame->getView() || !m_doc)
        return;
    std::sort(pages.begin(), pages.end());
    QStringList numbers;
    for (int p : pages)
        numbers << QString::number(p);
    ClipPageDlg dlg(frame);
    // A missing selection is not refused here: the dialog then opens with an empty page area.
    dlg.setPageArea(numbers.join(QLatin1Char(',')));
    if (dlg.exec() == QDialog::Accepted)
        refreshAfterChange(frame, m_doc);
}

void PageEditScene::insertEmptyPage(int page)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    // -1 asks for the last selected page; with nothing selected the dialog gets 0.
    if (page == -1)
        page = lastSelectedOr(0);
    FVInsertEmptyPageDlg dlg(page, m_mainWindow);
    if (dlg.exec() != 1)
        return;
    // `page` only seeds the dialog; the position and size used are the ones the dialog answers.
    if (!m_doc->insertPage(dlg.getInsertPageNo(), dlg.getPageSize())) {
        notice(failure(tr("插入空白页失败"), m_doc));
        return;
    }
    refreshAfterChange(frame, frame->getDoc());
}

void PageEditScene::insertFile(int page)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    if (page == -1)
        page = lastSelectedOr(0);
    const QString path = chooseSourceFile();
    if (path.isEmpty())
        return;
    FVInsertFileDlg dlg(page, path, m_mainWindow);
    if (dlg.exec() != 1)
        return;
    // The file name also comes back from the dialog, which `path` merely seeds.
    if (!m_doc->insertPage(dlg.getInsertPageNo(), dlg.fileName(), dlg.getPageDesc(), QSizeF(-1, -1))) {
        notice(failure(tr("插入文件失败"), m_doc));
        return;
    }
    refreshAfterChange(frame, frame->getDoc());
}

void PageEditScene::replacePage(int page)
{
    FVFixedChildFrame* frame = activeFrame();
    if (!frame)
        return;
    if (page == -1)
        page = lastSelectedOr(1);
    // Replacing needs an existing page, so 0 and below become 1.
    page = qMax(page, 1);
    const QString path = chooseSourceFile();
    if (path.isEmpty())
        return;
    FVReplacePageDlg dlg(page, path, m_mainWindow);
    if (dlg.exec() != 1)
        return;
    const int n = dlg.getInsertPageNo();
    // The new pages go in behind the old one before it is deleted: with n = 3 and two new pages
    // they arrive as 4 and 5, and deleting 3 makes them 3 and 4. A failed insert thus leaves the
    // old page in place, and a one-page document does not run empty on the way.
    if (!m_doc->insertPage(n + 1, dlg.fileName(), dlg.getPageDesc(), QSizeF(-1, -1))) {
        notice(failure(tr("替换页面失败"), m_doc));
        return;
    }
    // The new pages are in: the grid shows them even when the old page cannot go.
    const bool deleted = m_doc->deletePage(n);
    refreshAfterChange(frame, frame->getDoc());
    if (!deleted)
        notice(failure(tr("已插入新页面，但无法删除原页面"), m_doc));
}

void PageEditScene::appendFile()
{
    FVFixedChildFrame* frame = activeFrame();
    // qobject_cast also answers null for a null m_doc, so one test covers both a missing document
    // and one that is not OFD.
    auto* ofd = qobject_cast<FVDocument_Ofd*>(m_doc);
    if (!frame || !ofd)
        return;
    const QString path = chooseSourceFile();
    if (path.isEmpty())
        return;
    FVAppendFileDlg dlg(path, m_mainWindow);
    if (dlg.exec() != 1)
        return;
    if (!ofd->appendFileInOfd(dlg.fileName(), dlg.getPageDesc())) {
        notice(failure(tr("追加文件失败"), m_doc));
        return;
    }
    refreshAfterChange(frame, frame->getDoc());
}
