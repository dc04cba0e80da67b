// Selection on the overlay, image editing, the object menu and the editing tabs' dispatch.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "GraphicsEditRectItem.h"

#include <QGraphicsProxyWidget>
#include <QMouseEvent>
#include <QTextEdit>

namespace {

// The frame under `pos` (overlay pixels) with its page and group; null when there is none.
GraphicsEditRectItem* hitFrame(const FVFixedDocEditScenePrivate* d, const QPoint& pos, int* page, int* group)
{
    // The topmost item comes first, and only that one counts: a frame covered by another item is
    // not hit.
    const QList<QGraphicsItem*> items = d->q->items(pos);
    FVDocViewScene* v = d->view();
    if (items.isEmpty() || !items.first() || !v)
        return nullptr;
    auto* frame = dynamic_cast<GraphicsEditRectItem*>(items.first());
    const int p = v->getPageNoByPos(pos);
    // The frame must also be registered for the page under the point. The two outputs are written
    // only after this test, so callers keep their initial values on a miss.
    if (!frame || p <= 0 || !d->m_groupRects.value(p).contains(frame))
        return nullptr;
    *page = p;
    *group = frame->group();
    return frame;
}

} // namespace

// With tool 36 one press is enough to open a text group or to start new text on an empty spot.
// With other tools a press ends edits or asks for the object menu, and opening a group takes a
// double click.
void FVFixedDocEditScenePrivate::mousePressEvent(QMouseEvent* e)
{
    FVDocViewScene* v = view();
    if (!m_frame || !v)
        return;
    const QPoint pos = e->pos();
    if (v->tool() == 36 && m_editProxy) {
        // A press inside the open editor leaves the edit running. Any other press ends it and
        // switches to tool 35, without opening what lies under the pointer.
        if (m_editProxy->scene() && m_editProxy->geometry().contains(pos))
            return;
        endEdit(0);
        v->setTool(35);
        m_frame->dynamicCall(QStringLiteral("updateRibbons"), {1});
        return;
    }
    if (v->tool() == 36) {
        const int page = v->getPageNoByPos(pos);
        if (page <= 0)
            return;
        if (q->items(pos).isEmpty()) {
            createNewTextEdit(page, QPointF(pos));
            return;
        }
        FVDocObjectManager_Ofd* om = manager();
        int hitPage = 0, group = -1;
        // Without a manager no frame is looked up, so a non-null frame also proves that om can be
        // used.
        GraphicsEditRectItem* frame = om ? hitFrame(this, pos, &hitPage, &group) : nullptr;
        if (frame && om->getGroupType(hitPage, group) == 0)
            openTextAt(frame, hitPage, group, pos);
        return;
    }
    if (q->items(pos).isEmpty()) {
        endEdit(0);
        return;
    }
    if (m_editProxy && q->items(pos).contains(m_editProxy))
        return;
    FVDocObjectManager_Ofd* om = manager();
    if (!om)
        return;
    if (m_editProxy && om->getGroupType(m_editPage, m_editGroup) == 0)
        endEdit(0);
    int page = 0, group = -1;
    if (!hitFrame(this, pos, &page, &group))
        return;
    if (e->button() == Qt::RightButton) {
        rightMenu(e, page, group);
        return;
    }
    if (om->getGroupType(page, group) != 1)
        return;
    // Pressing the image group already being edited keeps its edit open; another image group ends
    // it.
    if (page != m_editPage || group != m_editGroup)
        endEdit(0);
}

void FVFixedDocEditScenePrivate::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->pos();
    if (q->items(pos).isEmpty()) {
        endEdit(0);
        return;
    }
    if (m_editProxy && q->items(pos).contains(m_editProxy))
        return;
    // The edit ends before the frame is looked up: writeBackText() clears the scene, which deletes
    // its items, so a frame pointer taken earlier could dangle.
    endEdit(0);
    FVDocObjectManager_Ofd* om = manager();
    int page = 0, group = -1;
    GraphicsEditRectItem* frame = om ? hitFrame(this, pos, &page, &group) : nullptr;
    if (!frame)
        return;
    const int type = om->getGroupType(page, group);
    if (type == 0)
        openTextAt(frame, page, group, pos);
    else if (type == 1)
        createImageEdit(page, group, frame->rect());
}

// The frame is hidden last, so it stays visible when no editor came up.
void FVFixedDocEditScenePrivate::openTextAt(GraphicsEditRectItem* frame, int page, int group, const QPoint& pos)
{
    const QRectF r = frame->rect();
    createTextEdit(page, group, r);
    QTextEdit* editor = textEditor();
    if (!editor)
        return;
    editor->setFocus(Qt::OtherFocusReason);
    // The caret goes to the clicked character. The click is in overlay pixels and the editor wants
    // its own, so the frame's corner is subtracted: a click at (130, 58) on a frame at (100.4, 50)
    // becomes (30, 8).
    editor->setTextCursor(editor->cursorForPosition(QPoint(pos.x() - qRound(r.x()), pos.y() - qRound(r.y()))));
    frame->setVisible(false);
}

void FVFixedDocEditScenePrivate::createImageEdit(int page, int group, const QRectF&)
{
    if (!addEditTab(QStringLiteral("ribbon/ribbon_imageedit.xml"), QStringLiteral("ribbon_tab_imageedittab")))
        return;
    FVDocObjectManager_Ofd* om = manager();
    if (!om || !om->getObject(page, group))
        return;
    // The other handlers take a non-null m_editProxy as an open edit, so it is set only once the
    // tab is there and the group has an object. Page and group let a later press recognise the
    // same group.
    m_editProxy = new QGraphicsProxyWidget;
    m_editPage = page;
    m_editGroup = group;
}

void FVFixedDocEditScenePrivate::rightMenu(QMouseEvent*, int, int) {}

void FVFixedDocEditScenePrivate::onRibbonControlEvent(QObject* control, const QString& eventName,
                                                      const QList<void*>& values)
{
    // Ribbon events count only during an edit, and are dropped while m_syncingRibbon is set.
    if (!m_editProxy || m_syncingRibbon || !control)
        return;
    const QString id = control->objectName();
    if (id.startsWith(QLatin1String("ribbon_txtedit_")))
        onTextRibbonEvent(id, eventName, values);
}
