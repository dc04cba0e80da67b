#pragma once
#include <QPixmap>
#include <QSize>
#include <QWidget>

// Preview pane of the page-mark dialogs: one page image, drawn with its mark by the owner,
// fitted once and centred on a rounded light panel. The owner answers pixResize() with a
// new image for the new size.
class FVPageView : public QWidget
{
    Q_OBJECT
public:
    explicit FVPageView(QWidget* parent);

    QSize sizeHint() const override;
    // Stores a copy of page scaled to fit the current size less the margins; page is only read.
    void setSinglePixmap(QPixmap& page);
    // The image as displayed (already fitted); null before the first fitting image.
    const QPixmap& pagePixmap() const { return m_page; }

signals:
    // Emitted on every resize, before the widget's own resize handling.
    void pixResize();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void initCtrl();

    QSize m_sizeHint{-1, -1};
    QPixmap m_page;
};
