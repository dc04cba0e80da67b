// Selection on the overlay, image editing, the object menu and the editing tabs' dispatch.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVEditLog.h"
#include "FVEditPicture.h"
#include "FVFileDialog.h"
#include "FVMenuStyle.h"
#include "FVGlobalManager.h"
#include "FVSetTransDialog.h"
#include "FVUtil.h"
#include "GraphicsEditRectItem.h"

#include <QGraphicsProxyWidget>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTextEdit>

namespace {

// The frame under `pos` (overlay pixels) with its page and group; null when there is none.
GraphicsEditRectItem* hitFrame(const FVFixedDocEditScenePrivate* d, const QPoint& pos, int* page, int* group)
{
    // QGraphicsView::items(pos) lists the topmost item first, and only that one is looked at: a
    // frame covered by an editor or another item is not hit.
    const QList<QGraphicsItem*> items = d->q->items(pos);
    FVDocViewScene* v = d->view();
    if (items.isEmpty() || !items.first() || !v)
        return nullptr;
    auto* frame = dynamic_cast<GraphicsEditRectItem*>(items.first());
    const int p = v->getPageNoByPos(pos);
    // Page numbers start at 1, so 0 or less means no page lies there. The frame must also be
    // registered for that very page. The two out parameters are written only on success, so
    // callers keep their own starting values otherwise.
    if (!frame || p <= 0 || !d->m_groupRects.value(p).contains(frame))
        return nullptr;
    *page = p;
    *group = frame->group();
    return frame;
}

const char kPictureFilter[] = "图片(*.png *.jpg *.jpeg *.bmp *.tif *.tiff)";

// Transparency in whole percent for an opacity 0..1, rounded so that the ribbon, the menu and
// the dialog show one value.
int transparencyOf(float alpha) { return qAbs(qRound(100 - alpha * 100)); }

} // namespace

// Tool 36, the new-text tool, is handled completely in the first two branches. Below them a press
// only ends an edit or opens the object menu; opening an existing text or image there takes a
// double click.
void FVFixedDocEditScenePrivate::mousePressEvent(QMouseEvent* e)
{
    FVDocViewScene* v = view();
    if (!m_frame || !v)
        return;
    const QPoint pos = e->pos();
    if (v->tool() == 36 && m_editProxy) {
        // The proxy of an image edit is never put into a scene, so it cannot swallow the press:
        // with one open, any press under this tool ends the edit.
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
        // An empty spot starts a new text, a text frame (type 0) opens for editing, and a frame of
        // another type ignores the press.
        if (q->items(pos).isEmpty()) {
            createNewTextEdit(page, QPointF(pos));
            return;
        }
        FVDocObjectManager_Ofd* om = manager();
        int hitPage = 0, group = -1;
        GraphicsEditRectItem* frame = om ? hitFrame(this, pos, &hitPage, &group) : nullptr;
        if (frame && om->getGroupType(hitPage, group) == 0)
            openTextAt(frame, hitPage, group, pos);
        return;
    }
    if (q->items(pos).isEmpty()) {
        endEdit(0);
        return;
    }
    // A press inside the open text editor belongs to the editor and must not end it.
    if (m_editProxy && q->items(pos).contains(m_editProxy))
        return;
    FVDocObjectManager_Ofd* om = manager();
    if (!om)
        return;
    // An open text edit ends before the hit test below. The write-back clears the scene and
    // rebuilds the frames, so a frame looked up earlier would be a dangling pointer.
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
    // A press on the image being edited keeps its edit open; a press on a different image ends it
    // without opening the new one.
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
    // Ended before the frame is looked up, because the write-back replaces the frame items.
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

// Opens the editor over a text group and puts the caret at the character nearest to the click.
// `pos` is in overlay pixels, like the frame's rectangle.
void FVFixedDocEditScenePrivate::openTextAt(GraphicsEditRectItem* frame, int page, int group, const QPoint& pos)
{
    const QRectF r = frame->rect();
    createTextEdit(page, group, r);
    // createTextEdit reports no result; a missing editor is the sign that it failed, and the frame
    // then stays visible.
    QTextEdit* editor = textEditor();
    if (!editor)
        return;
    editor->setFocus(Qt::OtherFocusReason);
    // The click is made relative to the group's corner: a press at (130, 58) on a group at (100.4,
    // 49.6) asks for the character at (30, 8).
    editor->setTextCursor(editor->cursorForPosition(QPoint(pos.x() - qRound(r.x()), pos.y() - qRound(r.y()))));
    frame->setVisible(false);
}

// Puts up the image tab and records which group its commands act on. No widget appears on the
// page.
void FVFixedDocEditScenePrivate::createImageEdit(int page, int group, const QRectF&)
{
    // An image without an object gets no tab: there would be nothing for its commands to act on.
    FVDocObjectManager_Ofd* om = manager();
    if (!om || !om->getObject(page, group))
        return;
    if (!addEditTab(QStringLiteral("ribbon/ribbon_imageedit.xml"), QStringLiteral("ribbon_tab_imageedittab")))
        return;
    // An empty proxy, kept out of the scene, serves only as the mark that an edit is open:
    // onRibbonControlEvent ignores the tab's buttons while m_editProxy is null.
    m_editProxy = new QGraphicsProxyWidget;
    m_editPage = page;
    m_editGroup = group;
    qCDebug(lcOfdEdit) << "image edit" << page << group;
}

// Returns true only when the object was given the new picture. A cancelled dialog or a refused
// file gives false, which callers use to leave the frames and the edit alone.
bool FVFixedDocEditScenePrivate::replacePicture(void* object, int page)
{
    FVDocObjectManager_Ofd* om = manager();
    if (!om || !object)
        return false;
    const QString path = getOpenFileName(view(), "选择图片", FVGlobalManager::instance()->lastOpenFilePath(),
                                         QString::fromUtf8(kPictureFilter));
    if (path.isEmpty())
        return false;
    QSize size;
    // The check also fills in the size that replaceImageObject needs.
    if (!FVEditPicture::acceptOrTell(view(), path, &size))
        return false;
    om->replaceImageObject(object, page, path, size.width(), size.height());
    return true;
}

// Returns true when the dialog was confirmed, even with the value untouched, and false when it was
// cancelled.
bool FVFixedDocEditScenePrivate::setTransparency(void* object)
{
    FVDocObjectManager_Ofd* om = manager();
    if (!om || !object)
        return false;
    const float alpha = om->getObjectProperty(object, FVDocObjectManager_Ofd::Alpha).toFloat();
    // The dialog works in whole per cent: an opacity of 0.333 opens as 67, which read back would
    // become 0.33. Hence the old value is kept below unless the user changed it.
    FVSetTransDialog dlg(m_frame, transparencyOf(alpha));
    if (dlg.doModel() != 1)
        return false;
    // Confirmed untouched: the opacity stays exactly as it was.
    const float chosen = dlg.isChanged() ? dlg.getTrasValue() : alpha;
    om->setObjectProperty(object, FVDocObjectManager_Ofd::Alpha, QVariant::fromValue<float>(chosen));
    return true;
}

QString FVFixedDocEditScenePrivate::menuStyle() { return FVMenu_styleSheet(20, true); }

void FVFixedDocEditScenePrivate::rightMenu(QMouseEvent* e, int page, int group)
{
    FVDocObjectManager_Ofd* om = manager();
    if (!om)
        return;
    const int type = om->getGroupType(page, group);
    if (page <= 0)
        return;
    void* object = om->getObject(page, group);
    if (!object)
        return;
    // Common end of the menu's branches. The page is refreshed even when nothing was chosen; only
    // an applied choice marks the document as changed.
    auto done = [&](bool changed) {
        // Every applied choice is a change of the document, edit open or not.
        if (changed)
            if (FVDocument* d = doc())
                d->changeDocStatus(true);
        refresh(page);
    };
    if (type != 0 && type != 1)
        return done(false);
    QMenu menu;
    menu.setStyleSheet(menuStyle());
    // A text group offers deletion only, and the whole group goes, whereas an image is deleted
    // through its object.
    if (type == 0) {
        QAction* del = menu.addAction(QCoreApplication::translate("FVFixedDocEditScene", "删除"));
        const bool chosen = FVExecMenu(&menu, e->globalPos()) == del;
        if (chosen)
            om->deleteGroup(page, group);
        return done(chosen);
    }
    enum Entry { Top, Bottom, Invert, Trans, Rotate, ClearRotate, Delete, Replace };
    const struct {
        const char* text;
        int entry;
    } entries[] = {{"置顶", Top},   {"置底", Bottom},         {nullptr, 0},       {"翻转", Invert},
                   {"透明度", Trans}, {"顺时针旋转", Rotate}, {"清除旋转", ClearRotate}, {nullptr, 0},
                   {"删除", Delete},  {"替换图片", Replace}};
    for (const auto& en : entries) {
        // An entry without text stands for a separator.
        if (!en.text) {
            menu.addSeparator();
            continue;
        }
        menu.addAction(QCoreApplication::translate("FVFixedDocEditScene", en.text))->setData(en.entry);
    }
    QAction* chosen = FVExecMenu(&menu, e->globalPos());
    qCDebug(lcOfdEdit) << "object menu" << page << group << (chosen ? chosen->data().toInt() : -1);
    bool changed = chosen != nullptr;
    // A dismissed menu must map to -1 and not 0, since 0 is Top.
    switch (chosen ? chosen->data().toInt() : -1) {
    case Top: om->setObjectProperty(object, FVDocObjectManager_Ofd::ZOrder, 0); break;
    case Bottom: om->setObjectProperty(object, FVDocObjectManager_Ofd::ZOrder, 1); break;
    case Invert: om->invertObject(page, group, 0); break;
    // The one entry that can still be cancelled after being chosen and yet reaches done(), so its
    // own result decides whether the document changed.
    case Trans: changed = setTransparency(object); break;
    case Rotate: om->setObjectProperty(object, FVDocObjectManager_Ofd::Rotation, 90); break;
    case ClearRotate: {
        const float r = om->getObjectProperty(object, FVDocObjectManager_Ofd::Rotation).toFloat();
        // Writing Rotation turns the object by that amount from where it stands, so an object
        // reading 90 is set upright by writing -90.
        om->setObjectProperty(object, FVDocObjectManager_Ofd::Rotation, QVariant::fromValue<float>(-r));
        break;
    }
    case Delete: om->deleteObject(object); break;
    case Replace:
        if (!replacePicture(object, page))
            return; // cancelled or refused: the frames stay as they were
        break;
    default: break;
    }
    done(changed);
}

// Routes the commands of both editing tabs by the prefix of the control's object name. Events are
// dropped while no edit is open, and while m_syncingRibbon is set, because the code itself is then
// filling the controls.
void FVFixedDocEditScenePrivate::onRibbonControlEvent(QObject* control, const QString& eventName,
                                                      const QList<void*>& values)
{
    if (!m_editProxy || m_syncingRibbon || !control)
        return;
    const QString id = control->objectName();
    if (id.startsWith(QLatin1String("ribbon_txtedit_"))) {
        onTextRibbonEvent(id, eventName, values);
        return;
    }
    if (!id.startsWith(QLatin1String("ribbon_imageedit_")) || eventName != QLatin1String("clicked()"))
        return;
    if (id == QLatin1String("ribbon_imageedit_exit")) {
        endEdit(1);
        if (m_frame)
            m_frame->dynamicCall(QStringLiteral("onMoveaction"), {});
        return;
    }
    FVDocObjectManager_Ofd* om = manager();
    if (!om)
        return;
    const int page = m_editPage;
    // Cropping is a state of the frame, not of the image object, so it is handled before the
    // object is looked up.
    if (id == QLatin1String("ribbon_imageedit_clip")) {
        // The checkable button: a second click leaves cropping.
        if (GraphicsEditRectItem* frame = frameOf(page, m_editGroup))
            frame->setClip(!frame->isClip());
        return;
    }
    // Looked up anew for each command instead of being kept from the start of the edit, since
    // commands such as replacing may change what the group holds.
    void* object = om->getObject(page, m_editGroup);
    if (!object)
        return;
    if (id == QLatin1String("ribbon_imageedit_rotate")) {
        om->setObjectProperty(object, FVDocObjectManager_Ofd::Rotation, 90);
        refresh(page);
    } else if (id == QLatin1String("ribbon_imageedit_invert")) {
        om->invertObject(page, m_editGroup, 0);
        refresh(page);
    } else if (id == QLatin1String("ribbon_imageedit_replace")) {
        // A successful replacement also closes the image tab; after a cancelled or refused one the
        // edit goes on.
        if (replacePicture(object, page)) {
            refresh(page);
            endEdit(1);
        }
    } else if (id == QLatin1String("ribbon_imageedit_trans")) {
        if (setTransparency(object))
            refresh(page);
    }
}
