// The page view's marks, masks and annotations, and the records of its placing tools.
#include "FVDocViewScene.h"
#include "FVLauncher.h"
#include "FVMenuStyle.h"
#include "FVMessageBox.h"

#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewsLog.h"
#include "FVDocViewPageCached.h"
#include "FVDocument.h"
#include "FVStatusBar.h"
#include "FVServerWindow.h"
#include "FVUtil.h"
#include "Log.h"
#include "fixdoc/fixdocument.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {
const int kMargin = FVDocPageLayout::kMargin;
} // namespace

// ANNOT_NONE works in one direction only: with false it hides the print masks, while with true it
// falls to the last branch and returns before the document or the view is touched.
void FVDocViewScene::setMaskAnnotVisible(enAnnotType type, bool visible)
{
    if (type == ANNOT_PRINT_MASK)
        m_printMaskVisible = visible;
    else if (type == ANNOT_DISPLAY_MASK)
        m_displayMaskVisible = visible;
    else if (type == ANNOT_NONE && !visible)
        m_printMaskVisible = false; // display masks cover the page on screen: that is what they are for
    else
        return;
    // Both flags go to the document together, so changing one mask type passes the other's current
    // state along with it.
    if (m_doc)
        m_doc->setMasksVisible(m_printMaskVisible, m_displayMaskVisible);
    updateView(-1);
}

bool FVDocViewScene::maskAnnotVisible(enAnnotType type) const
{
    if (type == ANNOT_PRINT_MASK)
        return m_printMaskVisible;
    if (type == ANNOT_DISPLAY_MASK)
        return m_displayMaskVisible;
    return false;
}

// The flag is kept even when no document is open. A call that repeats the current value returns
// before any mark is touched.
void FVDocViewScene::setReviseVisible(bool visible)
{
    if (m_reviseVisible == visible)
        return;
    m_reviseVisible = visible;
    if (m_doc)
        if (FVDocAnnotManager* am = m_doc->getAnnotManager()) {
            // Refreshed before annotCount() is read, so the loop walks the renewed list by index.
            am->refreshAnnotList();
            for (int i = 0; i < am->annotCount(); ++i) {
                const stAnnotMark m = am->getAnnotInfo(i);
                // The test relies on the order of enAnnotType: a revision type declared outside
                // this range would be skipped here and by stepRevise, which uses the same bounds.
                if (m.type >= ANNOT_REVISE_INCREASE_SPACING && m.type <= ANNOT_REVISE_GROUP_MEMBER)
                    am->setAnnotVisible(m.handle, visible);
            }
        }
    updateView(-1);
}

// The revision mark `step` (1 or -1) away from `current` in the manager's order, wrapping round;
// from none of them a step forward finds the first, a step back the last. False without marks.
static bool stepRevise(FVDocAnnotManager* am, void* current, int step, void** to)
{
    am->refreshAnnotList();
    QList<stAnnotMark> marks;
    for (int i = 0; i < am->annotCount(); ++i) {
        const stAnnotMark m = am->getAnnotInfo(i);
        if (m.type >= ANNOT_REVISE_INCREASE_SPACING && m.type <= ANNOT_REVISE_GROUP_MEMBER)
            marks << m;
    }
    if (marks.isEmpty())
        return false;
    // Stays -1 when nothing is selected or the selected annotation is not a revision mark; the
    // step then starts from an end of the list.
    int cur = -1;
    for (int i = 0; i < marks.size(); ++i)
        if (marks[i].handle == current)
            cur = i;
    // Adding n keeps the left side of % from going negative. With three marks, a step back from
    // index 0 gives (0 - 1 + 3) % 3 = 2, and a step forward from index 2 gives (2 + 1 + 3) % 3 =
    // 0.
    const int n = marks.size();
    *to = marks[cur < 0 ? (step > 0 ? 0 : n - 1) : (cur + step + n) % n].handle;
    return true;
}

void FVDocViewScene::preRevise()
{
    void* to = nullptr;
    if (m_doc && m_doc->getAnnotManager() && stepRevise(m_doc->getAnnotManager(), m_selectedAnnot, -1, &to))
        selectedAnnot(to);
}

void FVDocViewScene::nextRevise()
{
    void* to = nullptr;
    if (m_doc && m_doc->getAnnotManager() && stepRevise(m_doc->getAnnotManager(), m_selectedAnnot, 1, &to))
        selectedAnnot(to);
}

// A null handle only clears the selection and repaints. The view scrolls only when the mark is not
// wholly in the displayed area.
void FVDocViewScene::selectedAnnot(void* handle)
{
    m_selectedAnnot = handle;
    if (handle && m_doc && m_doc->getAnnotManager()) {
        FVDocAnnotManager* am = m_doc->getAnnotManager();
        const int page = am->getAnnotProperty(handle, ANNOT_PROP_PAGE).toInt();
        const QRectF u = am->getAnnotProperty(handle, ANNOT_PROP_RECT).toRectF();
        // Pages count from 1, so a page property that does not convert to a number reads as 0 and
        // causes no scrolling.
        if (page >= 1 && page <= m_layout.pageCount()) {
            const QRect shown = displayArea(page);
            const QRect v = QRectF(physicalPagePosToviewPagePos(page, u.topLeft()),
                                   physicalPagePosToviewPagePos(page, u.bottomRight())).normalized().toRect();
            if (!shown.contains(v))
                gotoPage(page, v.topLeft() - QPoint(kMargin * 4, kMargin * 4));
        }
    }
    viewport()->update();
}

// Returns false without a selection, a manager or the rights, or when the manager declines; the
// selection is then kept.
bool FVDocViewScene::deleteSelectedAnnot()
{
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    if (!m_selectedAnnot || !am)
        return false;
    // Removing needs the rights that drawing needs.
    if (!m_doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool()
        || !m_doc->getDocProperty(QStringLiteral("PermsAnnot"), -1, true).toBool())
        return false;
    // Read before the deletion, since the handle cannot be asked for its page afterwards.
    const int page = am->getAnnotProperty(m_selectedAnnot, ANNOT_PROP_PAGE).toInt();
    if (!am->deleteAnnot(m_selectedAnnot))
        return false;
    // paintPage asks the manager about m_selectedAnnot at each paint, so the deleted handle must
    // be dropped first.
    unSelectedAnnot();
    updateView(page);
    return true;
}

void FVDocViewScene::unSelectedAnnot()
{
    m_selectedAnnot = nullptr;
    viewport()->update();
}

// The view keeps its own copy, and the caller still owns the chain. The chain must not be
// m_highlight itself, which is freed before copying starts.
void FVDocViewScene::setHighLightText(FVTextInfo* chain, HighlightType type)
{
    freeHighlight();
    m_highlightType = chain ? type : HIGHLIGHT_NONE;
    // Points at the link to fill next: first m_highlight, then the last copy's next. Order is kept
    // and an empty chain needs no special case.
    FVTextInfo** tail = &m_highlight;
    for (FVTextInfo* t = chain; t; t = t->next) {
        auto* c = new FVTextInfo(*t);
        // Cut from the source's links: freeHighlight deletes along next and would otherwise run on
        // into the caller's nodes.
        c->next = nullptr;
        c->matchLink = nullptr;
        *tail = c;
        tail = &c->next;
    }
    viewport()->update();
}

void FVDocViewScene::freeHighlight()
{
    while (m_highlight) {
        FVTextInfo* n = m_highlight->next;
        delete m_highlight;
        m_highlight = n;
    }
    m_highlightType = HIGHLIGHT_NONE;
}

// ---- records of the placing tools ------------------------------------------------------

void FVDocViewScene::setSimpleSign(stSignature* record)
{
    // Handing back the record already held must not delete it.
    if (record == m_sign)
        return;
    delete m_sign;
    m_sign = record;
}

// The view owns the placing records handed to it, and each record its image.
template <typename Record>
static void takeRecord(Record*& slot, Record* info)
{
    if (info == slot)
        return;
    // The image is reached through the record, so it goes first.
    if (slot)
        delete slot->image;
    delete slot;
    slot = info;
}

void FVDocViewScene::setChapterPixmap(stChapterInfo* info) { takeRecord(m_chapter, info); }

void FVDocViewScene::setPerSeal(stPerSealInfo* info) { takeRecord(m_perSeal, info); }

void FVDocViewScene::setStamp(stStampInfo* info) { takeRecord(m_stamp, info); }

void FVDocViewScene::setImageObjectPath(const QString& path)
{
    m_imagePath = path;
}

// Without a document, record or engine this returns with no SignFinished; past that check the
// signal comes whether or not a seal was placed.
void FVDocViewScene::doKeywordSign()
{
    if (!m_doc || !m_sign || !m_doc->engine())
        return;
    FVDocSignatureManager* sm = m_doc->getSignatureManager();
    // Another kind of signature gives null here, hence an empty keyword and no search.
    auto* normal = dynamic_cast<stNormalSignature*>(m_sign);
    const QString keyword = normal ? normal->text : QString();
    if (sm && !keyword.isEmpty()) {
        // The seal goes on the first place the keyword is found.
        for (int page = 1; page <= m_doc->getPageCount(); ++page) {
            const QList<QList<QRectF>> hits = m_doc->engine()->search(page, keyword, Qt::CaseSensitive);
            if (!hits.isEmpty() && !hits.first().isEmpty()) {
                // With the keyword on pages 3 and 5, only page 3 is signed, at the centre of the
                // first rectangle of its first hit.
                sm->addSignature(page, hits.first().first().center(), m_sign, false);
                updateView(page);
                break;
            }
        }
    }
    emit SignFinished();
}

// Going through the setters also resets each pointer to null, so a second call finds nothing to
// delete.
void FVDocViewScene::freeRecords()
{
    setSimpleSign(nullptr);
    setChapterPixmap(nullptr);
    setPerSeal(nullptr);
    setStamp(nullptr);
}
