/*
 * Shows a thumbnail for each page and keeps the list and the page view in step. itemIconUpdate
 * queues the pages in view that have no icon, onTileReady puts the finished pictures in, and
 * keepCacheBound drops old ones; a generation number tells current tiles from outdated ones.
 * updateDisplayArea marks the visible part of the current page as a frame on its thumbnail, and
 * moveDisplayArea turns a drag of that frame into scrolling. Clicks and the context menu jump to,
 * move, insert or delete pages, after which refreshAfterPageChange rebuilds both sides. Rows count
 * from 0 and pages from 1.
 */
#include "FVThumbNailView.h"

#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVChildFrame.h"
#include "FVFixedChildFrame.h"
#include "FVInsertEmptyPageDlg.h"
#include "FVInsertFileDlg.h"
#include "FVListWidget.h"
#include "FVMainWindow.h"
#include "FVSignedEdit.h"
#include "FVMessageBox.h"
#include "FVNaviCommon.h"
#include "FVUtil.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <cmath>

namespace {
const QSize kBox(119, 169);

// The document's rotation as the page view turns its pages: 0, 90, 180 or 270 degrees.
int turnOf(const FVDocument* doc)
{
    // The remainder keeps its sign in C++: -90 % 360 is -90, which the next line turns into 270.
    const int r = doc ? doc->getRotate() % 360 : 0;
    return r < 0 ? r + 360 : r;
}
}

FVThumbNailView::FVThumbNailView(FVDocViewScene* scene, QWidget* parent)
    : FVPanelView(parent), m_scene(scene), m_queue(new FVDocRenderQueue(this))
{
    // Two workers are enough for small pictures and leave the page view its own.
    m_queue->setMaxThreads(2);
    connect(m_queue, &FVDocRenderQueue::tileReady, this, &FVThumbNailView::onTileReady);
    initCtrl();
    if (m_scene) {
        m_scene->installEventFilter(this);
        connect(m_scene->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FVThumbNailView::updateDisplayArea);
        connect(m_scene->verticalScrollBar(), &QScrollBar::valueChanged, this, &FVThumbNailView::updateDisplayArea);
    }
    m_jumpTimer.setInterval(20);
    m_jumpTimer.setSingleShot(true);
    connect(&m_jumpTimer, &QTimer::timeout, this, &FVThumbNailView::onDelayJumplTimeOut);
}

FVThumbNailView::~FVThumbNailView()
{
    // The queue is a child object, deleted only by the base class destructor when the members of
    // this class are already gone. It is stopped here while they still exist.
    m_queue->stop();
}

void FVThumbNailView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("缩略图"), 30);
    m_list = new FVListWidget(this);
    // Icon above its page number, one column, no dragging of items by the view itself.
    m_list->setViewMode(QListView::IconMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(false);
    m_list->setMovement(QListView::Static);
    m_list->setDragEnabled(false);
    m_list->setIconSize(kBox);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setAttribute(Qt::WA_MouseTracking);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSpacing(FVUtil_scalePixel(0));
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUpdatesEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::clicked, this, &FVThumbNailView::onPageClicked);
    connect(m_list, &FVListWidget::viewItemsUpdated, this, &FVThumbNailView::itemIconUpdate);
    connect(m_list->listDelegate(), &FVListItemDelegate::moveItem, this, &FVThumbNailView::moveDisplayArea);
    connect(m_list, &QWidget::customContextMenuRequested, this, &FVThumbNailView::onCustomContextMenuRequested);
}

void FVThumbNailView::onUpdateContent()
{
    updateDocPtr();
    m_list->onViewPortActive();
}

void FVThumbNailView::dropRenders()
{
    // Tiles still on their way carry the old number and are ignored by onTileReady, so the
    // counting can start again from zero. Icons in the list are not touched; updateDocPtr and
    // updateLayout clear the list right after this call.
    ++m_generation;
    m_queue->setWanted({});
    m_rendered.clear();
    m_iconOrder.clear();
    m_cacheBytes = 0;
}

void FVThumbNailView::fillEntries(int count)
{
    const QSize hint(width() - FVUtil_scalePixel(24), kBox.height() + FVUtil_scalePixel(26));
    // Runs parallel to the entries, one size per row, and must be reset together with them. A row
    // starts with the full box until onTileReady stores the size of its real picture.
    m_list->rowSizes.clear();
    m_list->setIconSize(kBox);
    // Held back during the loop so that a long document does not repaint the list for each entry.
    m_list->setUpdatesEnabled(false);
    for (int i = 0; i < count; ++i) {
        // itemIconUpdate reads the page back from this text, so it has to stay a plain decimal
        // number.
        auto* item = new QListWidgetItem(QString::number(i + 1), nullptr, QListWidgetItem::Type);
        // A null icon is the mark for "not rendered yet": itemIconUpdate asks for such pages only.
        item->setIcon(QIcon());
        item->setTextAlignment(Qt::AlignHCenter);
        item->setSizeHint(hint);
        m_list->rowSizes.insert(i, kBox);
        m_list->insertItem(i, item);
    }
    m_list->setUpdatesEnabled(true);
}

void FVThumbNailView::updateDocPtr()
{
    dropRenders();
    m_list->clear();
    m_framePage = 0;   // the rebuilt entries carry no frame
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (m_doc != doc) {
        // Cuts all connections from the old document to this panel, the lambda made below
        // included.
        if (m_doc)
            disconnect(m_doc, nullptr, this, nullptr);
        m_doc = doc;
        m_queue->setDocument(doc);
        // The queue works on the document, so it has to let go of it while the document still
        // exists.
        if (doc)
            connect(doc, &FVDocument::aboutToBeDestroyed, this, [this]() {
                dropRenders();
                m_queue->setDocument(nullptr);
            });
    }
    if (!doc)
        return;
    fillEntries(doc->getPageCount());
    fitScale(doc);

    // This runs on every content update, often for the same document. Without the disconnect the
    // connections would pile up and one change would call the slot several times.
    disconnect(doc, &FVDocument::scaleChanged, this, &FVThumbNailView::updateDisplayArea);
    connect(doc, &FVDocument::scaleChanged, this, &FVThumbNailView::updateDisplayArea);
    disconnect(doc, &FVDocument::rotateChanged, this, &FVThumbNailView::updateLayout);
    connect(doc, &FVDocument::rotateChanged, this, &FVThumbNailView::updateLayout);
    updateDisplayArea();
}

// One scale for every page: the first page, turned as the view turns it, fits the 119 x 169 box.
void FVThumbNailView::fitScale(FVDocument* doc)
{
    QSizeF first = doc->getPageSizeF(1);
    if (turnOf(doc) % 180)
        first.transpose();
    // A page of 210 x 297 gives min(119/210, 169/297) = 0.567 and a picture of about 119 x 168.
    // Turned by 90 degrees it is 297 x 210, the width decides with 0.401, and the picture is about
    // 119 x 84.
    const long w1 = std::lround(first.width()), h1 = std::lround(first.height());
    // A first page whose size rounds to zero leaves the former scale in place.
    if (w1 > 0 && h1 > 0) {
        const float s = qMin(119.0f / float(w1), 169.0f / float(h1));
        // The floor keeps the scale above zero even for huge pages; moveDisplayArea divides by it.
        m_scale = s > 0.01f ? s : 0.01f;
    }
}

void FVThumbNailView::updateLayout()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc) {
        dropRenders();
        m_list->clear();
        m_framePage = 0;
        // onTileReady only lets this size grow. Without the reset, rows rendered after the turn
        // would take over the largest height from before it.
        m_iconSize = kBox;
        fillEntries(doc->getPageCount());
        fitScale(doc);
    }
    updateDisplayArea();
    m_list->onViewPortActive();
}

void FVThumbNailView::itemIconUpdate()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!m_list || !doc)
        return;
    // Built afresh from the entries in view, so pages that have been scrolled away are no longer
    // on the list. An empty list is passed on as well.
    QList<FVDocRenderQueue::Tile> wanted;
    const QList<QListWidgetItem*> inView = m_list->getVItems();
    for (QListWidgetItem* item : inView) {
        if (!item)
            continue;
        bool ok = false;
        const int page = item->text().toInt(&ok, 10);
        if (!ok || page <= 0)
            continue;
        if (!item->icon().isNull()) {
            // Seen again: the last to be dropped when the cache is full.
            if (m_iconOrder.removeOne(page))
                m_iconOrder.append(page);
            continue;
        }
        FVDocRenderQueue::Tile tile;
        tile.page = page;
        tile.scale = m_scale;
        tile.rotation = turnOf(doc);
        // The rectangle covers the whole page, so one tile is the complete thumbnail. The size is
        // the page's own while the scale is shared: a page larger than the first gives a picture
        // larger than the box.
        tile.unitRect = QRectF(QPointF(0, 0), doc->getPageSizeF(page));
        tile.generation = m_generation;
        wanted << tile;
    }
    m_queue->setWanted(wanted);
}

void FVThumbNailView::onTileReady(const FVDocRenderQueue::Tile& tile, const QImage& image)
{
    if (tile.generation != m_generation || image.isNull())
        return;   // an older list, or a page that could not be rendered: tried again in view
    QListWidgetItem* item = m_list->item(tile.page - 1);
    // An entry that already has its picture is left as it is; taking a second one would count its
    // bytes twice.
    if (!item || !item->icon().isNull())
        return;
    const int w = image.width(), h = image.height();
    // The list has a single icon size for all entries, so it grows to hold the largest width and
    // height seen: the 119 x 169 box and a 200 x 100 picture make 200 x 169.
    const QSize grown(qMax(m_iconSize.width(), w), qMax(m_iconSize.height(), h));
    m_iconSize = grown;
    item->setSizeHint(QSize(width() - FVUtil_scalePixel(24), m_iconSize.height() + FVUtil_scalePixel(26)));
    // forgetIcon takes the bytes off again by this size, so it must be the size counted below.
    if (tile.page - 1 < m_list->rowSizes.size())
        m_list->rowSizes[tile.page - 1] = QSize(w, h);
    if (m_list->iconSize() != m_iconSize)
        m_list->setIconSize(m_iconSize);
    item->setIcon(QIcon(QPixmap::fromImage(image)));
    ++m_rendered[tile.page];
    m_iconOrder.append(tile.page);
    // Four bytes per pixel: 119 x 168 counts as 79,968. The cast comes first so that the product
    // is formed in 64 bits.
    m_cacheBytes += qint64(w) * h * 4;
    keepCacheBound();
}

// Meant for a page whose picture is counted in m_cacheBytes. The null icon makes itemIconUpdate
// ask for the page again once it is in view; the entry itself stays.
void FVThumbNailView::forgetIcon(int page)
{
    QListWidgetItem* item = m_list->item(page - 1);
    if (item)
        item->setIcon(QIcon());
    const QSize s = m_list->rowSizes.value(page - 1);
    m_cacheBytes = qMax<qint64>(0, m_cacheBytes - qint64(s.width()) * s.height() * 4);
    m_iconOrder.removeOne(page);
}

void FVThumbNailView::keepCacheBound()
{
    if (m_cacheBytes <= m_cacheLimit)
        return;
    QSet<int> inView;
    for (QListWidgetItem* item : m_list->getVItems())
        inView.insert(m_list->row(item) + 1);
    // Goes from the oldest picture to the newest and spares those in view. forgetIcon removes the
    // page from this very list, so the index moves on only past spared entries. If the pages in
    // view alone exceed the limit, the loop ends with the cache still above it.
    for (int i = 0; i < m_iconOrder.size() && m_cacheBytes > m_cacheLimit;) {
        const int page = m_iconOrder.at(i);
        if (inView.contains(page)) {
            ++i;
            continue;
        }
        forgetIcon(page);
    }
}

void FVThumbNailView::updateView()
{
    if (!m_list)
        return;
    // Tiles asked for earlier may show the old content, so the new number makes onTileReady drop
    // them. It has to be raised before itemIconUpdate stamps the new requests.
    ++m_generation;
    for (QListWidgetItem* item : m_list->getVItems()) {
        if (item && !item->icon().isNull())
            forgetIcon(m_list->row(item) + 1);
    }
    itemIconUpdate();
}

bool FVThumbNailView::isItemInView(long page) const
{
    if (page < 1 || !m_list || m_list->count() == 0)
        return false;
    QListWidgetItem* item = m_list->item(int(page) - 1);
    return item && m_list->getVItems().contains(item);
}

void FVThumbNailView::updateDisplayArea()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!m_list || !doc)
        return;
    const int p = m_scene->curPageNo();
    const QRect d = m_scene->displayArea(p);
    const float t = m_scale;
    const float z = doc->getScale();
    // Written this way round so that a NaN is turned away too, not just zero and negative scales.
    if (!(z > 0))
        return;
    // From view pixels to thumbnail pixels: divided by the view's scale, times the thumbnail
    // scale. With z = 2 and t = 0.5, an area at x = 400 that is 800 wide becomes a frame at 100
    // that is 200 wide.
    const QRect frame(int(float(d.x()) * t / z), int(float(d.y()) * t / z), int(float(d.width()) * t / z),
                      int(float(d.height()) * t / z));
    // With nothing of the page visible, the frame stays where it was last drawn.
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    QListWidgetItem* item = m_list->item(p - 1);
    if (!item)
        return;
    item->setData(FrameRole, frame);
    if (m_framePage != p && m_framePage != 0) {
        // The old entry may be gone (its page deleted); the frame moves on all the same.
        if (QListWidgetItem* old = m_list->item(m_framePage - 1))
            old->setData(FrameRole, QRect());
    }
    // moveDisplayArea relies on this page being the one that carries the frame; 0 stands for no
    // frame.
    m_framePage = p;
}

void FVThumbNailView::moveDisplayArea(QPoint deltaPos)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc || !(m_scale > 0))
        return;
    // The reverse of the conversion in updateDisplayArea: with a view scale of 2 and a thumbnail
    // scale of 0.5 the factor is 4, so dragging the frame by 10 pixels scrolls by 40.
    const float f = doc->getScale() / m_scale;
    const int dx = FVNavi::roundHalfUp(float(deltaPos.x()) * f);
    const int dy = FVNavi::roundHalfUp(float(deltaPos.y()) * f);
    const QRect d = m_scene->displayArea(m_framePage);
    const QRect p = m_scene->getPageArea(m_framePage);
    // Keeps the visible area inside the page. Where the page is narrower than the area, the upper
    // limit is negative and the outer qMax makes it 0.
    const int left = qMax(0, qMin(d.x() + dx, p.width() - d.width()));
    const int top = qMax(0, qMin(d.y() + dy, p.height() - d.height()));
    QScrollBar* v = m_scene->verticalScrollBar();
    // Only the scroll bars are moved. Their valueChanged signal leads to updateDisplayArea, which
    // redraws the frame. The area d was read before either bar moves, so both differences refer to
    // the same start.
    v->setValue(v->value() + (top - d.y()));
    QScrollBar* h = m_scene->horizontalScrollBar();
    h->setValue(h->value() + (left - d.x()));
}

void FVThumbNailView::onPageJump(long page, QPointF)
{
    if (page < 1)
        return;
    // Limits how often the list follows the page view: the first call acts at once and starts the
    // 20 ms timer, calls during that time only note their page, and the timeout jumps to the last
    // one noted.
    m_jumpPage = int(page);
    if (m_jumpTimer.isActive())
        return;
    m_jumpTimer.start();
    m_list->setCurrentRow(int(page) - 1);
    updateDisplayArea();
}

void FVThumbNailView::onDelayJumplTimeOut()
{
    // A single-shot timer is no longer active when it fires, so this call gets through and starts
    // it again. The stop afterwards is needed, or the jump would repeat every 20 ms.
    onPageJump(m_jumpPage, QPointF(0, 0));
    m_jumpTimer.stop();
}

void FVThumbNailView::onPageClicked(const QModelIndex& index)
{
    // A source row of -1 means that no move is pending, so this is a plain click. On the framed
    // page it does nothing, which keeps the scroll position.
    if (m_list->moveRowSrc() == -1) {
        if (!m_scene || index.row() + 1 == m_framePage)
            return;
        m_scene->gotoPage(index.row() + 1, QPoint(-1, -1));
        return;
    }
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return;   // the move stays pending
    // A dragged thumbnail moves a page only where the document may be edited.
    if (!FVNavi::editPermitted(doc)) {
        cancelRowMove();
        return;
    }
    // Both rows are read before cancelRowMove, which sets the source back to -1.
    const int s = m_list->moveRowSrc();
    const int d = m_list->moveRowDest();
    cancelRowMove();
    // No target row: nothing is moved, and the selection returns to the page shown in the view.
    if (d == -1) {
        m_list->setCurrentRow(m_scene->curPageNo() - 1);
        return;
    }
    // Upwards, row 4 dropped at 1 calls movePage(5, 2). Downwards, row 1 dropped at 4 calls
    // movePage(2, 4), one less, because the pages behind the source shift up by one when it is
    // taken out.
    const bool ok = d < s ? doc->movePage(s + 1, d + 1) : doc->movePage(s + 1, d);
    if (ok)
        refreshAfterPageChange(true);
}

FVMainWindow* FVThumbNailView::mainWindow() const
{
    // The window that holds the page view knows the main window it was made for.
    for (QObject* o = m_scene; o; o = o->parent()) {
        if (auto* frame = qobject_cast<FVChildFrame*>(o))
            return frame->mainWindow();
    }
    return nullptr;
}

// Called only after the document has reported a successful change, and with a valid m_scene.
// Moving rebuilds the list before the view is reset; inserting and deleting do it the other way
// round.
void FVThumbNailView::refreshAfterPageChange(bool moved)
{
    if (moved) {
        onUpdateContent();
        m_scene->reset();
    } else {
        m_scene->reset();
        onUpdateContent();
    }
    if (FVDocument* doc = m_scene->getDoc())
        doc->changeDocStatus(true);
    if (FVMainWindow* main = mainWindow()) {
        if (auto* frame = qobject_cast<FVFixedChildFrame*>(main->activeMdiChild()))
            frame->updateRibbons(8);
    }
    // Rebuilding the list lost its selection, so the current page is selected again.
    onPageJump(m_scene->curPageNo(), QPointF(0, 0));
}

void FVThumbNailView::cancelRowMove()
{
    m_list->setMoveRowSrc(-1);
    m_list->unsetCursor();
    m_list->viewport()->unsetCursor();
}

// The menu's way of moving a page: the thumbnail becomes the mouse cursor and the row is noted as
// source. The next click on an entry finishes the move in onPageClicked. A hot spot of -1, -1 is
// Qt's centre of the picture.
void FVThumbNailView::startRowMove(QListWidgetItem* item, int row)
{
    const QSize size = item->sizeHint();
    const QPixmap pix = item->icon().pixmap(size, QIcon::Normal, QIcon::Off);
    m_list->setCursor(QCursor(pix, -1, -1));
    m_list->setMoveRowSrc(row);
}

void FVThumbNailView::onCustomContextMenuRequested(QPoint pos)
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc || !FVNavi::editPermitted(doc))
        return;
    // While a move is pending, a right click calls it off instead of opening the menu.
    if (m_list->moveRowSrc() != -1) {
        cancelRowMove();
        return;
    }
    QListWidgetItem* item = m_list->itemAt(pos);
    if (!item)
        return;
    const int r = m_list->row(item);

    QMenu* menu = FVNavi::newMenu(this);
    QAction* insertBlank = menu->addAction(tr("插入空白页"));
    QAction* insertFile = menu->addAction(tr("插入文件"));
    QAction* move = menu->addAction(tr("移动页"));
    QAction* remove = menu->addAction(tr("删除页"));
    // With a single page there is nowhere to move it, and deleting it would leave the document
    // without pages.
    const bool several = m_list->count() != 1;
    move->setEnabled(several);
    remove->setEnabled(several);
    QAction* chosen = FVNavi::runMenu(menu, m_list->viewport()->mapToGlobal(pos));
    // The actions are deleted with their menu. From here on the pointers serve only for comparison
    // and must not be dereferenced.
    delete menu;
    if (!chosen)
        return;

    if (chosen == remove) {
        const QString text = tr("是否要删除页面 - ") + tr("第%1页").arg(r + 1) + QStringLiteral("?");
        // Asked before the question below, so a refusal here ends the deletion without showing it.
        if (!FVSignedEdit::confirm(this, doc))
            return;
        const int answer = FVMessageBox::information(this, tr("提示"), text, 0x4000 | 0x10000, 1);
        if (answer == 0x4000 && doc->deletePage(r + 1))
            refreshAfterPageChange(false);
    } else if (chosen == insertBlank) {
        insertBlankPage(r + 1);
    } else if (chosen == insertFile) {
        insertFilePages(r + 1);
    } else if (chosen == move) {
        startRowMove(item, r);
    }
}

void FVThumbNailView::insertBlankPage(int page)
{
    FVInsertEmptyPageDlg dlg(page, mainWindow());
    if (dlg.exec() != 1)
        return;
    // Fetched only now: the dialog ran its own event loop, during which the view may have lost or
    // changed its document.
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc && doc->insertPage(dlg.getInsertPageNo(), dlg.getPageSize()))
        refreshAfterPageChange(false);
}

void FVThumbNailView::insertFilePages(int page)
{
    const QString path = getOpenFileName(this, "打开文件", QString(),
                                         tr("文件(*.ofd *.pdf *.jpg *.png *.tif *.tiff)"), nullptr);
    if (path.isEmpty())
        return;
    FVInsertFileDlg dlg(page, path, mainWindow());
    if (dlg.exec() != 1)
        return;
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc && doc->insertPage(dlg.getInsertPageNo(), dlg.fileName(), dlg.getPageDesc(), QSizeF(-1, -1)))
        refreshAfterPageChange(false);
}

void FVThumbNailView::resizeEvent(QResizeEvent* event)
{
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    if (m_list) {
        if (m_scene && m_scene->getDoc()) {
            const QSize hint(width() - FVUtil_scalePixel(24), kBox.height() + FVUtil_scalePixel(26));
            for (int i = 0; i < m_list->count(); ++i)
                m_list->item(i)->setSizeHint(hint);
        }
        m_list->resize(width() - FVUtil_scalePixel(24), height() - FVUtil_scalePixel(30));
        m_list->move(FVUtil_scalePixel(2), FVUtil_scalePixel(30));
    }
    FVPanelView::resizeEvent(event);
}

bool FVThumbNailView::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the page view can change the visible part without moving a scroll bar, so
    // valueChanged alone would miss it. The false below lets the scene handle the event as usual.
    if (watched == m_scene && event->type() == QEvent::Resize && isVisible())
        updateDisplayArea();
    return false;
}
