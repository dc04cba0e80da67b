/*
 * Lays a transparent graphics view over the page view, draws a gray frame around each visible
 * object group and keeps track of the one open editor. Frames and editor are placed in view
 * pixels, so scrolling, zooming, rotating or resizing makes them stale. The answer is the same
 * each time: clearGroup writes the edit back and empties the scene, then loadGroup builds new
 * frames from the view's present state. The public class receives the events, while the private
 * part holds the frame lists, the editor and the remembered scroll values and page place. Frame
 * lists and scene must be emptied together, because the lists hold plain pointers to scene items.
 */
#include "FVFixedDocEditScene.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVEditLog.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "GraphicsEditRectItem.h"
#include "UILoad.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHideEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>

namespace {

const char kTextTab[] = "ribbon_tab_txtedittab";
const char kImageTab[] = "ribbon_tab_imageedittab";

bool isFrameTool(int tool) { return tool >= 35 && tool <= 38; }

} // namespace

// ---------------------------------------------------------------- public face

FVFixedDocEditScene::FVFixedDocEditScene(FVFixedChildFrame* frame, FVFixedDocViewScene* view)
    : QGraphicsView(view), d(new FVFixedDocEditScenePrivate(frame, this))
{
    setStyleSheet(QStringLiteral("QGraphicsView{background:transparent;border:none;}"));
    if (view) {
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &FVFixedDocEditScene::onDocViewHscrollBarChange);
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &FVFixedDocEditScene::onDocViewVscrollBarChange);
        // Later changes arrive through the scroll signals, so the starting values have to be read
        // here.
        d->m_hScroll = view->horizontalScrollBar()->value();
        d->m_vScroll = view->verticalScrollBar()->value();
        // Lets eventFilter see the page view's paint events.
        view->viewport()->installEventFilter(this);
    }
}

FVFixedDocEditScene::~FVFixedDocEditScene()
{
    // The scene (the page view's) may outlive the overlay: the frames point at the private part.
    if (scene())
        scene()->clear();
    if (d->m_editProxy && !d->m_editProxy->scene())
        delete d->m_editProxy;
    delete d;
}

// Safe to call repeatedly: each signal is disconnected before it is connected, so the slots run
// once per signal however often the frames are rebuilt. Frames are built only while the view's
// tool is one of 35 to 38.
void FVFixedDocEditScene::loadGroup()
{
    UILoad* loader = d->uiLoad();
    if (FVDocument* doc = d->doc()) {
        disconnect(doc, &FVDocument::scaleChanged, this, &FVFixedDocEditScene::onScaleChanged);
        disconnect(doc, &FVDocument::rotateChanged, this, &FVFixedDocEditScene::onRotateChanged);
        connect(doc, &FVDocument::scaleChanged, this, &FVFixedDocEditScene::onScaleChanged);
        connect(doc, &FVDocument::rotateChanged, this, &FVFixedDocEditScene::onRotateChanged);
    }
    if (loader) {
        disconnect(loader, &UILoad::controlSignal, this, &FVFixedDocEditScene::onRibbonControlEvent);
        connect(loader, &UILoad::controlSignal, this, &FVFixedDocEditScene::onRibbonControlEvent);
    }
    if (FVDocViewScene* v = d->view())
        if (isFrameTool(v->tool()))
            d->init();
    // Recorded even when no frames were built; otherwise viewMoved would stay true and every paint
    // of the page view would trigger another rebuild.
    d->noteViewPlace();
}

void FVFixedDocEditScene::clearGroup()
{
    // Comes first because the write-back needs the editor, which the scene clearing below may
    // delete.
    d->endEdit(0);
    if (scene())
        scene()->clear();
    // clear() has deleted the frames. If their pointers stayed in the lists, updateGroupRect would
    // delete them a second time.
    d->m_groupRects.clear();
}

void FVFixedDocEditScene::endEdit(int mode) { d->endEdit(mode); }

// Returns true when no edit is open or the open one was closed. On false the editor is still open
// with its text, so the caller should not carry on as if the edit had ended.
bool FVFixedDocEditScene::finishEdit()
{
    if (!d->m_editProxy)
        return true;
    if (d->closeEdit(true))
        return true;
    FVMessageBox::information(this, tr("错误"), tr("编辑的文字无法写入文档，请修改后再试。"), FVMessageBox::Ok, 1);
    return false;
}

void FVFixedDocEditScene::hideEvent(QHideEvent* e)
{
    QGraphicsView::hideEvent(e);
    // A minimised program keeps its edit; a document tab left for another one ends it.
    if (!e->spontaneous() && d->m_editProxy) {
        clearGroup();
        loadGroup();
    }
}

bool FVFixedDocEditScene::eventFilter(QObject* watched, QEvent* e)
{
    // Catches moves of the page that send no scroll, scale or rotate signal. The rebuild notes the
    // new place, so the next paint finds nothing moved.
    if (e->type() == QEvent::Paint && d->viewMoved()) {
        // The write-back inside clearGroup still needs the scroll values the editor was placed with.
        clearGroup();
        loadGroup();
        if (FVDocViewScene* v = d->view()) {
            d->m_hScroll = v->horizontalScrollBar()->value();
            d->m_vScroll = v->verticalScrollBar()->value();
        }
    }
    return QGraphicsView::eventFilter(watched, e);
}

void FVFixedDocEditScene::mousePressEvent(QMouseEvent* e)
{
    QGraphicsView::mousePressEvent(e);
    d->mousePressEvent(e);
}

void FVFixedDocEditScene::mouseReleaseEvent(QMouseEvent* e)
{
    d->mouseReleaseEvent(e);
    QGraphicsView::mouseReleaseEvent(e);
}

void FVFixedDocEditScene::mouseDoubleClickEvent(QMouseEvent* e)
{
    QGraphicsView::mouseDoubleClickEvent(e);
    d->mouseDoubleClickEvent(e);
}

void FVFixedDocEditScene::mouseMoveEvent(QMouseEvent* e)
{
    d->mouseMoveEvent(e);
    QGraphicsView::mouseMoveEvent(e);
    if (e->isAccepted())
        viewport()->update();
}

void FVFixedDocEditScene::wheelEvent(QWheelEvent* e)
{
    // The edit is closed before the page moves under it; without an open editor the frames can
    // wait for the scroll or zoom to rebuild them.
    if (d->m_editProxy) {
        clearGroup();
        loadGroup();
    }
    e->ignore();
    // The overlay is a child of the scroll area, not of its viewport: hand the turn to the page
    // view, which scrolls or zooms and thereby rebuilds the frames.
    if (FVDocViewScene* v = d->view())
        QCoreApplication::sendEvent(v->viewport(), e);
}

void FVFixedDocEditScene::paintEvent(QPaintEvent* e) { QGraphicsView::paintEvent(e); }

void FVFixedDocEditScene::resizeEvent(QResizeEvent* e)
{
    QGraphicsView::resizeEvent(e);
    // Keeps the scene origin at the overlay's top left corner with one unit per pixel, so client
    // view positions serve directly as scene positions.
    if (scene())
        scene()->setSceneRect(0, 0, width(), height());
    clearGroup();
    loadGroup();
}

void FVFixedDocEditScene::onRibbonControlEvent(QObject* control, QString eventName, QList<void*> values)
{
    d->onRibbonControlEvent(control, eventName, values);
}

void FVFixedDocEditScene::onDocViewHscrollBarChange(int value)
{
    // The write-back inside clearGroup still needs the scroll values the editor was placed with.
    clearGroup();
    loadGroup();
    d->m_hScroll = value;
}

void FVFixedDocEditScene::onDocViewVscrollBarChange(int value)
{
    // The old vertical value must last until the write-back is done, as in the horizontal handler.
    clearGroup();
    loadGroup();
    d->m_vScroll = value;
}

void FVFixedDocEditScene::onScaleChanged(float)
{
    // The new factor is not needed here, since loadGroup asks the view for positions afresh.
    clearGroup();
    loadGroup();
}

void FVFixedDocEditScene::onRotateChanged(int)
{
    clearGroup();
    loadGroup();
}

void FVFixedDocEditScene::onEditTxtChanged() { d->handleEditTxtChanged(); }

void FVFixedDocEditScene::onCursorPositionChanged() { d->handleCursorPosChanged(); }

// ---------------------------------------------------------------- private part

FVFixedDocEditScenePrivate::FVFixedDocEditScenePrivate(FVFixedChildFrame* frame, FVFixedDocEditScene* q)
    : m_frame(frame), q(q)
{
    // The overlay must not scroll by itself, or its frames would drift from the page beneath.
    q->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    q->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Delivers move events even when no button is held.
    q->setMouseTracking(true);
}

FVFixedDocEditScenePrivate::~FVFixedDocEditScenePrivate() = default;

FVDocument* FVFixedDocEditScenePrivate::doc() const { return m_frame ? m_frame->getDoc() : nullptr; }

FVDocViewScene* FVFixedDocEditScenePrivate::view() const { return m_frame ? m_frame->getView() : nullptr; }

// Null without a frame or document, and also when the document's manager is of another type;
// closeEdit and updateGroupRect both check for that.
FVDocObjectManager_Ofd* FVFixedDocEditScenePrivate::manager() const
{
    FVDocument* d = doc();
    return d ? qobject_cast<FVDocObjectManager_Ofd*>(d->getObjectManager()) : nullptr;
}

FVRibbonBar* FVFixedDocEditScenePrivate::ribbonBar() const { return m_frame ? m_frame->ribbonBar() : nullptr; }

UILoad* FVFixedDocEditScenePrivate::uiLoad() const
{
    if (!m_frame)
        return nullptr;
    QVariant v = m_frame->dynamicCall(QStringLiteral("getUILoad"), {});
    // The pointer comes back inside a QVariant, so anything that cannot be read as void* gives
    // null. The cast that follows checks nothing: the called method must return exactly a UILoad
    // pointer.
    if (v.userType() != QMetaType::VoidStar && !v.convert(QMetaType::VoidStar))
        return nullptr;
    return static_cast<UILoad*>(v.value<void*>());
}

// Searches by the manager's group index, not by list position, because undrawn groups get no
// frame. With groups 0, 1 and 2 and group 1 hidden, the list has two frames, and group 2 sits at
// position 1.
GraphicsEditRectItem* FVFixedDocEditScenePrivate::frameOf(int page, int group) const
{
    for (QGraphicsRectItem* item : m_groupRects.value(page)) {
        auto* f = static_cast<GraphicsEditRectItem*>(item);
        if (f->group() == group)
            return f;
    }
    return nullptr;
}

// Null also when the editor holds something other than a QTextEdit, which is how closeEdit tells a
// text edit from a picture edit.
QTextEdit* FVFixedDocEditScenePrivate::textEditor() const
{
    return m_editProxy ? qobject_cast<QTextEdit*>(m_editProxy->widget()) : nullptr;
}

bool FVFixedDocEditScenePrivate::addEditTab(const QString& xmlResource, const QString& tabId)
{
    UILoad* loader = uiLoad();
    if (!loader || !loader->bar())
        return false;
    FVRibbonBar* bar = loader->bar();
    const QWidget* shown = bar->getPage(bar->currentIndex());
    const QString from = shown ? shown->objectName() : QString();
    // Going straight from one edit tab to the other keeps the earlier return tab; otherwise
    // removeEditTabs would try to return to a tab it had just removed.
    if (from != QLatin1String(kTextTab) && from != QLatin1String(kImageTab))
        m_returnTab = from;
    loader->addRibbonTabXml(FVGlobalManager::instance()->resource(xmlResource));
    loader->bar()->selectTab(tabId);
    return true;
}

void FVFixedDocEditScenePrivate::setControlChecked(const QString& id, bool checked) const
{
    if (m_frame)
        m_frame->dynamicCall(QStringLiteral("updateControlProp"), {id, QStringLiteral("checked"), checked, QString()});
}

void FVFixedDocEditScenePrivate::refresh(int page)
{
    q->loadGroup();
    if (FVDocViewScene* v = view())
        v->updateView(page);
}

// Stores where the current page sits on screen, not in the document: a page area starting at 1200
// with the scroll bar at 1000 gives 200. Without a view or a current page it stores an empty
// rectangle.
void FVFixedDocEditScenePrivate::noteViewPlace()
{
    FVDocViewScene* v = view();
    m_placePage = v ? v->curPageNo() : 0;
    m_placeRect = m_placePage > 0
                      ? v->getPageArea(m_placePage)
                            .translated(-v->horizontalScrollBar()->value(), -v->verticalScrollBar()->value())
                      : QRect();
}

// A different current page counts as moved at once; for the same page the on-screen rectangle is
// compared, so scrolling, zooming and layout changes all show up.
bool FVFixedDocEditScenePrivate::viewMoved() const
{
    FVDocViewScene* v = view();
    const int page = v ? v->curPageNo() : 0;
    if (page != m_placePage)
        return true;
    return page > 0
           && v->getPageArea(page).translated(-v->horizontalScrollBar()->value(), -v->verticalScrollBar()->value())
                  != m_placeRect;
}

void FVFixedDocEditScenePrivate::init()
{
    for (int page : calculateDisplayPages())
        updateGroupRect(page);
}

// Walks outwards from the current page in both directions and stops at the first page that is off
// screen. With the scroll at 1000 and a view 800 high, a page below is taken if its top is under
// 1800, and one above if its bottom is past 1000. Prepending keeps the result in ascending order.
QList<int> FVFixedDocEditScenePrivate::calculateDisplayPages() const
{
    QList<int> pages;
    FVDocViewScene* v = view();
    FVDocument* d = doc();
    if (!v || !d)
        return pages;
    const int cur = v->curPageNo();
    if (cur <= 0)
        return pages;
    const int top = v->verticalScrollBar()->value();
    // Page by page, the rows not shown share the shown row's place: only its pages are on screen.
    const bool pageByPage = v->readMode() % 2;
    auto shown = [v, pageByPage](int p) { return !pageByPage || !v->displayArea(p).isNull(); };
    for (int p = cur - 1; p >= 1 && top < v->getPageArea(p).bottom() && shown(p); --p)
        pages.prepend(p);
    pages.append(cur);
    const int count = d->getPageCount();
    for (int p = cur + 1; p <= count && v->getPageArea(p).top() < top + v->height() && shown(p); ++p)
        pages.append(p);
    return pages;
}

void FVFixedDocEditScenePrivate::updateGroupRect(int page)
{
    FVDocViewScene* v = view();
    FVDocObjectManager_Ofd* om = manager();
    QGraphicsScene* scene = q->scene();
    if (!doc() || !v || !om || !scene)
        return;
    // removeItem hands ownership back to the caller, so each old frame is deleted here before the
    // page gets new ones.
    for (QGraphicsRectItem* item : m_groupRects.value(page)) {
        scene->removeItem(item);
        delete item;
    }
    QList<QGraphicsRectItem*> frames;
    const QList<FVDocObjectManager_Ofd::GroupInfo> groups = om->getGroups(page);
    for (int i = 0; i < groups.size(); ++i) {
        const QRectF r = groups[i].rect;
        // A group the page does not draw cannot be seen, so it cannot be picked either.
        if (r.width() <= 0 || r.height() <= 0 || !groups[i].visible)
            continue;
        const QPointF a = v->physicalPagePosToclientViewPos(page, r.topLeft());
        const QPointF b = v->physicalPagePosToclientViewPos(page, r.bottomRight());
        // On a rotated page the mapped corners can change sides, so the box is rebuilt from
        // minimum and distance: corners (300, 50) and (100, 250) give x 100, y 50, width 200,
        // height 200.
        const QRectF box(qMin(a.x(), b.x()), qMin(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        // The frame keeps the manager's index: groups without a frame must not shift it.
        auto* frame = new GraphicsEditRectItem(page, groups[i].type, this, nullptr, i);
        frame->setRect(box);
        frame->setPen(QPen(QColor(Qt::gray)));
        scene->addItem(frame);
        frames.append(frame);
    }
    m_groupRects.insert(page, frames);
}

// Mode 0 writes the edit back and closes it, without keeping the editor if writing fails. Any
// other mode only takes the edit tabs off the ribbon and leaves the editor alone.
void FVFixedDocEditScenePrivate::endEdit(int mode)
{
    if (mode == 0) {
        closeEdit(false);
        return;
    }
    qCDebug(lcOfdEdit) << "endEdit" << mode << "page" << m_editPage << "group" << m_editGroup;
    removeEditTabs();
}

void FVFixedDocEditScenePrivate::removeEditTabs()
{
    FVRibbonBar* bar = ribbonBar();
    if (!bar)
        return;
    // Has to be read before the pages are removed. It keeps calls made with no edit tab open, such
    // as those during scrolling, from switching the user's current tab.
    const bool editing = bar->page(QString::fromLatin1(kTextTab)) || bar->page(QString::fromLatin1(kImageTab));
    bar->removePage(QString::fromLatin1(kTextTab));
    bar->removePage(QString::fromLatin1(kImageTab));
    if (editing && !m_returnTab.isEmpty())
        bar->selectTab(m_returnTab);
}

// Ends the open edit and returns whether its content was written. With keepOnFailure a failed text
// write returns early, with tabs, editor and edit position untouched, so the user can go on.
// Without it the editor is closed anyway and false is returned. With no editor open, only the tabs
// are removed.
bool FVFixedDocEditScenePrivate::closeEdit(bool keepOnFailure)
{
    qCDebug(lcOfdEdit) << "endEdit 0 page" << m_editPage << "group" << m_editGroup;
    FVDocument* d = doc();
    if (!d || !manager()) {
        removeEditTabs();
        // The scene clearing that follows must leave nothing pointing at a deleted editor.
        if (m_editProxy && !m_editProxy->scene())
            delete m_editProxy;
        m_editProxy = nullptr;
        m_editPage = 0;
        m_editGroup = -1;
        return true;
    }
    if (!m_editProxy) {
        removeEditTabs();
        return true;
    }
    bool written = true;
    if (textEditor()) {
        written = writeBackText(keepOnFailure);
        if (!written && keepOnFailure)
            return false;
    } else {
        if (GraphicsEditRectItem* f = frameOf(m_editPage, m_editGroup))
            f->setClip(false); // no crop without the picture's tab
        delete m_editProxy; // the image marker was never in the scene
        m_editProxy = nullptr;
        d->changeDocStatus(true);
    }
    removeEditTabs();
    // Already null after a picture edit, so this step concerns text editors only.
    if (m_editProxy) {
        // The text side left its editor: close it so that the edit state holds.
        if (q->scene())
            q->scene()->clear();
        // The clearing above deleted these frames too, so the lists must be empty before loadGroup
        // fills them again.
        m_groupRects.clear();
        m_editProxy = nullptr;
        q->loadGroup();
    }
    // Uses m_editPage, so it has to run before the reset below.
    if (FVDocViewScene* v = view())
        v->updateView(m_editPage);
    m_editPage = 0;
    m_editGroup = -1;
    return written;
}

void FVFixedDocEditScenePrivate::mouseMoveEvent(QMouseEvent*) {}

void FVFixedDocEditScenePrivate::mouseReleaseEvent(QMouseEvent*) {}
