/*
 * Builds two document panes side by side and keeps them in step: page, zoom, scale, tool and
 * update requests go to both, while questions about the current page, scale or a position are
 * answered by the left pane alone. Scrolling or scaling one pane comes back through its signals
 * and is applied to the pair. The two difference lists are shared state: shareDiffArea hands them
 * to the panes, showDiff steps through one of them by compareMode, and the totals choose theirs by
 * shownKind.
 */
#include "CentralWidget.h"

#include "CompareScene.h"
#include "FVDocument.h"
#include "InputFromFileDialog.h"
#include "FVUtil.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

CentralWidget::CentralWidget(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->addWidget(buildPane(tr("源文档："), &leftFileLabel, &leftBrowseButton, &leftScene), 0, 0);
    grid->addWidget(buildPane(tr("对比文档："), &rightFileLabel, &rightBrowseButton, &rightScene), 0, 1);
    // The panes must exist by now, as buildPane fills the scene and button pointers used here.
    // Both scenes feed the same signals and slots, so a receiver is not told which pane changed.
    for (CompareScene* scene : {leftScene, rightScene}) {
        connect(scene, qOverload<int>(&CompareScene::currentPageChanged), this, &CentralWidget::currentPageChanged);
        connect(scene, &CompareScene::scaleChanged, this, &CentralWidget::slotscaleChanged);
        connect(scene->verticalScrollBar(), &QScrollBar::valueChanged, this, &CentralWidget::verticalChanged);
        connect(scene->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CentralWidget::horizontalChanged);
    }
    connect(leftBrowseButton, &QPushButton::clicked, this, &CentralWidget::leftimport);
    connect(rightBrowseButton, &QPushButton::clicked, this, &CentralWidget::rightimport);
}

QWidget* CentralWidget::buildPane(const QString& caption, QLabel** label, QPushButton** button, CompareScene** scene)
{
    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(5, 0, 5, 0);
    bar->addWidget(new QLabel(caption, pane));
    *label = new QLabel(pane);
    bar->addWidget(*label);
    bar->addStretch();
    *button = new QPushButton(tr("浏览"), pane);
    (*button)->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid transparent;border-radius:FV_POINT4px;        color: #444;        "
                       "background-color:#fff;        border-color: #ccc;        font-size: %1px;        "
                       "font-weight: 400;        max-height:%2px;        min-height:%2px;    }")
            .arg(FVUtil_scalePixel(13))
            .arg(FVUtil_scalePixel(22)));
    (*button)->setFixedSize(FVUtil_scalePixel(70), FVUtil_scalePixel(20));
    bar->addWidget(*button);
    column->addLayout(bar);
    *scene = new CompareScene(nullptr);
    // The scene is created without a parent; adding it to the pane's layout gives it one, so Qt
    // deletes it together with the pane.
    column->addWidget(*scene);
    return pane;
}

// The pointers are stored first because showFileNames reads them. Differences found earlier stay
// in the lists until clearCompareResult is called.
void CentralWidget::loadDoc(FVDocument* left, FVDocument* right)
{
    leftDoc = left;
    rightDoc = right;
    showFileNames();
    leftScene->loadDoc(left);
    rightScene->loadDoc(right);
}

// A side without a document keeps the text its label already has.
void CentralWidget::showFileNames()
{
    if (leftDoc)
        leftFileLabel->setText(leftDoc->fileName());
    if (rightDoc)
        rightFileLabel->setText(rightDoc->fileName());
}

// The document pointer is kept, so page counts and file names still take that document into
// account. Other values of `side` do nothing.
void CentralWidget::close(int side)
{
    if (side == 1)
        leftScene->close(leftDoc);
    else if (side == 2)
        rightScene->close(rightDoc);
}

void CentralWidget::gotoPage(int page, QPoint pos)
{
    // Documents of other page sizes lay the page out elsewhere: each pane scrolls to its own.
    m_placing = true;
    // Moving a scroll bar reports its new value at once. Without the flag, placing the right pane
    // would copy its offset onto the left one.
    leftScene->gotoPage(page, pos);
    rightScene->gotoPage(page, pos);
    m_placing = false;
    leftScene->viewport()->update();
    rightScene->viewport()->update();
}

int CentralWidget::curPageNo() const { return leftScene->curPageNo(); }

void CentralWidget::changeZoomMode(int mode)
{
    leftScene->changeZoomMode(mode);
    rightScene->changeZoomMode(mode);
}

int CentralWidget::zoomMode() const { return leftScene->zoomMode(); }

void CentralWidget::setScale(float scale)
{
    leftScene->setScale(scale);
    rightScene->setScale(scale);
}

float CentralWidget::getScale() const { return leftScene->getScale(); }

QRect CentralWidget::getPageArea(int page) const { return leftScene->getPageArea(page); }

int CentralWidget::getPageNoByPos(QPoint pos) const { return leftScene->getPageNoByPos(pos); }

QPointF CentralWidget::viewPagePosTophysicalPagePos(int page, QPointF pos) const
{
    return leftScene->viewPagePosTophysicalPagePos(page, pos);
}

QPointF CentralWidget::physicalPagePosToviewPagePos(int page, QPointF pos) const
{
    return leftScene->physicalPagePosToviewPagePos(page, pos);
}

void CentralWidget::setTool(int tool)
{
    leftScene->setTool(tool);
    rightScene->setTool(tool);
}

int CentralWidget::tool() const { return leftScene->tool(); }

void CentralWidget::updateView(int page)
{
    leftScene->updateView(page);
    rightScene->updateView(page);
}

// Only the new records are sorted, in a copy of the caller's list, so `list` keeps the order in
// which pages were appended.
void CentralWidget::appendPageDiffs(QList<_diff_loc>& list, QList<_diff_loc> records)
{
    std::stable_sort(records.begin(), records.end(), sort_loc);
    list.append(records);
}

// The lists are emptied in place, so the addresses given out by shareDiffArea stay valid.
void CentralWidget::clearCompareResult()
{
    comparedPages.clear();
    unrenderedPages.clear();
    rightDiffArea.clear();
    leftDiffArea.clear();
    curDiffIndex = 0;
    compareMode = 0;
    lastRun = CompareRunInfo();
    leftScene->setDiffLoc(0, 0, 0, 0, 0);
    rightScene->setDiffLoc(0, 0, 0, 0, 0);
}

int CentralWidget::shownKind() const { return lastRun.kind ? lastRun.kind : compareMode; }

// An empty result also comes back when the last run compared nothing or a document is missing;
// lastRun.outcome tells these cases apart. With 5 and 3 pages and only pages 1 to 3 marked, the
// result is 4 and 5.
QList<int> CentralWidget::uncomparedPages() const
{
    QList<int> pages;
    if (lastRun.outcome != CompareRunInfo::Compared || !leftDoc || !rightDoc)
        return pages;
    const int count = qMax(leftDoc->getPageCount(), rightDoc->getPageCount());
    for (int page = 1; page <= count; ++page) {
        if (comparedPages.value(page) != 1)
            pages.append(page);
    }
    return pages;
}

QList<_diff_loc> CentralWidget::shownRecords() const { return shownKind() == 2 ? leftDiffArea : rightDiffArea; }

// With 3 source pages and 5 compared ones, pages 4 and 5 each get an added record covering the
// whole page, sized from the compared document. With equal page counts the loop does not run.
void CentralWidget::markPagesOfOneDocument()
{
    if (!leftDoc || !rightDoc)
        return;
    const int shorter = qMin(leftDoc->getPageCount(), rightDoc->getPageCount());
    const bool added = rightDoc->getPageCount() > shorter;
    FVDocument* longer = added ? rightDoc : leftDoc;
    for (int page = shorter + 1; page <= longer->getPageCount(); ++page) {
        if (comparedPages.value(page) == 1)
            continue;
        // This mark makes a second call skip the page, and takes it out of uncomparedPages.
        comparedPages[page] = 1;
        const QSize size = longer->getPageSize(page);
        const _diff_loc r{page, 0, 0, size.width(), size.height(), added ? kPageAddedDiff : kPageRemovedDiff};
        rightDiffArea.append(r);
        leftDiffArea.append(r);
    }
}

QString CentralWidget::sameWords() const
{
    if (!shownRecords().isEmpty() || !uncomparedPages().isEmpty())
        return QString();
    // A text run that found identical bytes falls through to the full wording, since equal bytes
    // mean equal pictures too.
    if (shownKind() == 2 && lastRun.outcome != CompareRunInfo::Identical)
        return tr("文本相同；图片未对比");
    return tr("文档完全相同");
}

void CentralWidget::shareDiffArea()
{
    rightScene->sharedDiffArea(&rightDiffArea);
    leftScene->sharedDiffArea(&leftDiffArea);
}

void CentralWidget::next_diff() { showDiff(1); }

void CentralWidget::up_diff() { showDiff(-1); }

void CentralWidget::showDiff(int delta)
{
    // Layout records belong to the compared document; both panes ring the place of the change.
    const bool layout = compareMode == 1;
    const QList<_diff_loc>& list = layout ? rightDiffArea : leftDiffArea;
    // The index counts from 1 and stops at the ends instead of wrapping: in a list of 3, a step
    // forward from 3 stays at 3, and a step back from 0 gives 1.
    curDiffIndex = delta > 0 ? qMin(curDiffIndex + 1, list.size()) : qMax(curDiffIndex - 1, 1);
    // Stepping back in an empty list has just set the index to 1, so it is reset before list.at()
    // could read past the end.
    if (list.isEmpty()) {
        curDiffIndex = 0;
        return;
    }
    const _diff_loc& r = list.at(curDiffIndex - 1);
    if (layout) {
        const _diff_loc s = sourcePlaceOf(r);
        rightScene->setDiffLoc(r.page, r.x, r.y, r.w, r.h);
        // Not filled on the source: the fill would hide what the source has there.
        leftScene->setDiffLoc(s.page, s.x, s.y, s.w, s.h, 4);
    } else {
        // Text records are places in the source, so the compared pane's ring is removed, though
        // gotoPage still takes both panes to that page.
        rightScene->setDiffLoc(0, 0, 0, 0, 0);
        leftScene->setDiffLoc(r.page, r.x, r.y, r.w, r.h);
    }
    gotoPage(r.page, QPoint(r.x, r.y - 10));
}

_diff_loc CentralWidget::sourcePlaceOf(const _diff_loc& r) const
{
    // An edge marker lies one pixel inside the compared page where the source's strip begins.
    for (const _diff_loc& s : leftDiffArea) {
        // Only type 4 records on the same page can be the strip a marker stands for.
        if (s.page != r.page || s.type != 4)
            continue;
        // If the source has a strip from y 800 down, its marker has x 0, y 799 and height 1. The
        // next line tests the same for a strip at the right edge, with x and width.
        const bool below = r.h == 1 && s.x == 0 && r.x == 0 && r.y == s.y - 1;
        const bool right = r.w == 1 && s.y == 0 && r.y == 0 && r.x == s.x - 1;
        if (below || right)
            return s;
    }
    return r;
}

void CentralWidget::disconnectPageLoaded()
{
    if (leftDoc)
        disconnect(leftDoc, &FVDocument::pageLoaded, leftScene, &CompareScene::onPageLoaded);
    if (rightDoc)
        disconnect(rightDoc, &FVDocument::pageLoaded, rightScene, &CompareScene::onPageLoaded);
}

// Qt::UniqueConnection keeps a repeated call from connecting twice, which would run onPageLoaded
// twice per page. Both this and disconnectPageLoaded act on the documents held at the time of the
// call.
void CentralWidget::reconnectPageLoaded()
{
    if (leftDoc)
        connect(leftDoc, &FVDocument::pageLoaded, leftScene, &CompareScene::onPageLoaded, Qt::UniqueConnection);
    if (rightDoc)
        connect(rightDoc, &FVDocument::pageLoaded, rightScene, &CompareScene::onPageLoaded, Qt::UniqueConnection);
}

// An empty path leaves the label alone and emits nothing. Otherwise the label shows the full path
// at once, while loading is left to the receiver of changeCompareFile; `true` marks the source
// side.
void CentralWidget::leftimport()
{
    const QString path = askForCompareFile(this);
    if (path.isEmpty())
        return;
    leftFileLabel->setText(path);
    emit changeCompareFile(path, true);
}

void CentralWidget::rightimport()
{
    const QString path = askForCompareFile(this);
    if (path.isEmpty())
        return;
    rightFileLabel->setText(path);
    emit changeCompareFile(path, false);
}

// Setting both bars calls this slot again for the one that moved. That ends by itself, because a
// scroll bar emits nothing when its value stays the same.
void CentralWidget::verticalChanged(int value)
{
    if (m_placing)
        return;
    rightScene->verticalScrollBar()->setValue(value);
    leftScene->verticalScrollBar()->setValue(value);
}

void CentralWidget::horizontalChanged(int value)
{
    if (m_placing)
        return;
    rightScene->horizontalScrollBar()->setValue(value);
    leftScene->horizontalScrollBar()->setValue(value);
}

// The signal goes out after both panes have been given the scale.
void CentralWidget::slotscaleChanged(float scale)
{
    rightScene->setScale(scale);
    leftScene->setScale(scale);
    emit scaleChanged(scale);
}
