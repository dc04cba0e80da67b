/*
 * Draws a list whose items can carry a red frame over their icon, and turns left-button drags into
 * two gestures: inside the frame a drag reports pixel deltas through the delegate, elsewhere on an
 * item it starts a row move. No row is reordered here; the widget records source and destination
 * rows and emits clicked(), and setMoveRowSrc() with a negative row ends the move. Row, scroll and
 * size changes lead to one deferred pass that collects the items in the viewport and emits
 * viewItemsUpdated().
 */
#include "FVListWidget.h"

#include "FVUtil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

FVListItemDelegate::FVListItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// DisplayAreaRole holds a rectangle relative to the icon's top left corner, so it is shifted there
// and clipped to the icon. With the icon at (10,5) sized 100x140, an area at (80,0) sized 50x70
// becomes (90,5) sized 20x70. A missing or null area gives an empty rectangle, meaning no frame.
// Painting and hit testing both call this, so the draggable area matches the drawn one.
QRect FVListItemDelegate::frameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant v = index.data(DisplayAreaRole);
    if (!v.canConvert<QRect>() || v.toRect().isNull())
        return QRect();
    QStyleOptionViewItem opt = option;
    // Fills in the icon and text of this index; without it the style would lay out an item that
    // has no decoration.
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, w);
    return v.toRect().translated(icon.topLeft()).intersected(icon);
}

void FVListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect frame = frameRect(option, index);
    if (frame.isEmpty())
        return;
    painter->save();
    QPen pen(QColor(0xe0, 0x3c, 0x3c));
    pen.setWidth(FVUtil_scalePixel(2));
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // drawRect() puts its right and bottom edges one pixel past the given size, hence the
    // adjustment.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->restore();
}

FVListWidget::FVListWidget(QWidget* parent)
    : QListWidget(parent)
{
    m_delegate = new FVListItemDelegate(this);
    setItemDelegate(m_delegate);
    setMouseTracking(true);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &FVListWidget::scheduleViewUpdate);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &FVListWidget::scheduleViewUpdate);
    connect(model(), &QAbstractItemModel::modelReset, this, &FVListWidget::scheduleViewUpdate);
}

FVListWidget::~FVListWidget()
{
    // The model lives on until the base class is destroyed, so its signals are cut off before this
    // object's members go away.
    disconnect(model(), nullptr, this, nullptr);
}

// A row of 0 or more leaves a move pending until a negative row clears it. mouseMoveEvent() starts
// no new row drag while m_moveSrc is set.
void FVListWidget::setMoveRowSrc(int row)
{
    m_moveSrc = row;
    if (row < 0) {
        m_moveDest = -1;
        m_rowDrag = false;
    }
}

void FVListWidget::onViewPortActive()
{
    // Cleared first, so a direct call also turns the pass still queued by scheduleViewUpdate()
    // into a no-op.
    m_updatePending = false;
    m_vItems.clear();
    const QRect vp = viewport()->rect();
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        if (!it->isHidden() && visualItemRect(it).intersects(vp))
            m_vItems.append(it);
    }
    emit viewItemsUpdated();
}

void FVListWidget::scheduleViewUpdate()
{
    // Coalesce bursts (row inserts, scroll steps) into one update after layout.
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this]() {
        if (m_updatePending)
            onViewPortActive();
    });
}

// Gives -1 both for empty space and for the source row itself, since neither would move anything.
int FVListWidget::destRowAt(const QPoint& pos) const
{
    QListWidgetItem* it = itemAt(pos);
    if (!it)
        return -1;
    const int r = row(it);
    return r == m_moveSrc ? -1 : r;
}

void FVListWidget::mousePressEvent(QMouseEvent* event)
{
    m_frameDrag = false;
    m_pressRow = -1;
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        const QModelIndex idx = indexAt(event->pos());
        m_pressRow = idx.isValid() ? idx.row() : -1;
        if (idx.isValid()) {
            QStyleOptionViewItem opt = viewOptions();
            opt.rect = visualRect(idx);
            if (m_delegate->frameRect(opt, idx).contains(event->pos())) {
                m_frameDrag = true;
                m_lastFramePos = event->pos();
                // The base class never sees this press, so adjusting the frame does not change the
                // selection.
                return;
            }
        }
        // A click while a move is pending ends it at the clicked row.
        if (m_moveSrc >= 0 && !m_rowDrag)
            m_moveDest = destRowAt(event->pos());
    }
    QListWidget::mousePressEvent(event);
}

void FVListWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_frameDrag && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->pos() - m_lastFramePos;
        m_lastFramePos = event->pos();
        if (!delta.isNull())
            m_delegate->reportMove(delta);
        return;
    }
    // With a start distance of 10, a movement of (6,4) from the press point is enough: 6 + 4 = 10.
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0 && m_moveSrc < 0
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Dragging a thumbnail starts a row move.
        m_moveSrc = m_pressRow;
        m_moveDest = -1;
        m_rowDrag = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_rowDrag)
        return;
    QListWidget::mouseMoveEvent(event);
}

void FVListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_frameDrag) {
        m_frameDrag = false;
        return;
    }
    if (m_rowDrag && event->button() == Qt::LeftButton) {
        // The release ends the drag like a click on the target row.
        m_rowDrag = false;
        m_moveDest = destRowAt(event->pos());
        viewport()->unsetCursor();
        // A drop that moves nothing still emits clicked(), with the source row, so the receiver
        // learns that the drag is over. m_moveDest stays -1 in that case, and m_moveSrc is left
        // set for the receiver to read.
        const QModelIndex target = m_moveDest >= 0 ? model()->index(m_moveDest, 0) : model()->index(m_moveSrc, 0);
        if (target.isValid())
            emit clicked(target);
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void FVListWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    scheduleViewUpdate();
}

void FVListWidget::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    scheduleViewUpdate();
}
