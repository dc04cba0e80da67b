#pragma once
#include <QList>
#include <QListWidget>
#include <QSize>
#include <QStyledItemDelegate>

// Draws an item's icon and, when the item holds a QRect under DisplayAreaRole, the display-area
// frame at that place on the icon. A drag of the frame is reported as moveItem(delta).
class FVListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static const int DisplayAreaRole = Qt::UserRole + 1;

    explicit FVListItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The frame in view coordinates; null when the item has none.
    QRect frameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void reportMove(const QPoint& delta) { emit moveItem(delta); }

signals:
    void moveItem(QPoint delta);
};

// Thumbnail list: tracks the rows in view and a pending row move.
class FVListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit FVListWidget(QWidget* parent = nullptr);
    // Stops the model's signals first: QListWidget's own destructor clears the rows.
    ~FVListWidget() override;

    // One entry per row; the owner keeps it in step with the rows.
    QList<QSize> rowSizes;

    // The items whose rows intersect the viewport.
    QList<QListWidgetItem*> getVItems() const { return m_vItems; }
    FVListItemDelegate* listDelegate() const { return m_delegate; }

    int moveRowSrc() const { return m_moveSrc; }
    void setMoveRowSrc(int row);
    int moveRowDest() const { return m_moveDest; }

public slots:
    // Recomputes the items in view and emits viewItemsUpdated().
    void onViewPortActive();

signals:
    void viewItemsUpdated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int destRowAt(const QPoint& pos) const;
    void scheduleViewUpdate();

    FVListItemDelegate* m_delegate = nullptr;
    QList<QListWidgetItem*> m_vItems;
    int m_moveSrc = -1;
    int m_moveDest = -1;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_frameDrag = false;
    bool m_rowDrag = false;
    QPoint m_lastFramePos;
    bool m_updatePending = false;
};
