#pragma once
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>

// Drawing pad for handwritten signatures.
class FVDrawPicCtrl : public QLabel
{
    Q_OBJECT
public:
    explicit FVDrawPicCtrl(QWidget* parent = nullptr);

    // Wipes the strokes and the display picture.
    void clear();
    void setColor(const QColor& color);
    // Bounding rectangle of the strokes; empty when there are none.
    QRect pixmapRect() const { return m_bounds; }
    // The strokes on a transparent background, the pad's size.
    QPixmap getHWComPixmap() const;
    void setDisplayPixmap(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureCanvas();
    void strokeTo(const QPoint& pos);

    QImage m_canvas;
    QPixmap m_display;
    QColor m_color = Qt::black;
    QRect m_bounds;
    QPoint m_last;
    bool m_drawing = false;
};
