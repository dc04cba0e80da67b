#ifndef IMAGEVIEWSCENE_H
#define IMAGEVIEWSCENE_H

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>

#include "FVDocRenderQueue.h"
#include "FVDocument.h"
class QBuffer;

// The label that shows a page: a whole-page pixmap or animation as a QLabel does, or, for a
// page too large to render whole, the rendered area of it at its place on the label.
class ImagePageLabel : public QLabel {
    Q_OBJECT
public:
    explicit ImagePageLabel(QWidget* parent);
    // Shows `area` with its top-left corner at `at` (label pixels) in place of a pixmap.
    void setArea(const QImage& area, const QPoint& at);
    void clearArea();
    // The label rectangle the shown area covers; empty when a whole page is shown.
    QRect areaRect() const { return m_area.isNull() ? QRect() : QRect(m_areaAt, m_area.size()); }
    const QImage& area() const { return m_area; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_area;
    QPoint m_areaAt;
};

// One page of an image document in a scroll area: fit modes, Ctrl+wheel zoom, dragging, GIF
// animation on page 1. Scale and rotation belong to the document; the view follows its signals.
// Pages are decoded on a worker within the render budget; one that passes it shows why.
class ImageViewScene : public QScrollArea {
    Q_OBJECT
public:
    // Zoom modes of changeZoomMode().
    enum { ZoomActual = 0, ZoomFitWidth = 1, ZoomFitHeight = 2, ZoomFitPage = 3, ZoomFree = 4 };
    // Above this many pixels at the current scale only the area in view is rendered.
    static constexpr qint64 kWholePagePixels = 16LL * 1000 * 1000;

    explicit ImageViewScene(QWidget* parent);

    // Attaches `doc` (not owned) and shows its current page.
    void loadDoc(FVDocument* doc);
    FVDocument* getDoc() const { return m_doc; }
    int zoomMode() const { return m_zoomMode; }
    int curPageNo() const { return m_curPage; }
    QLabel* imageLabel() const { return m_imageLabel; }
    // Stores `mode` and, for modes 0 to 3 with a document, sets the document's scale.
    void changeZoomMode(int mode);
    // Makes page `page` (from 1) current and shows it; nothing for the current page.
    void gotoPage(int page);
    // Whether the page shown is still being decoded.
    bool isRendering() const { return m_queue->isBusy(); }
    // Why the current page could not be shown ("第 N 页的内容无法显示：…"); empty when it is.
    QString refusal() const { return m_refusal; }
    FVDocRenderQueue* renderQueue() const { return m_queue; }

signals:
    void zoomModeChanged();
    void currentPageChanged(int page);
    void currentPageChanged(QString page);

public slots:
    // Renders the current page again and sizes the label.
    void resizeImgWidget();

protected:
    // Home and End go to the first and the last page.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The current page's size at the document's scale and rotation (device pixels).
    QSize shownPageSize() const;
    // Whether page 1 of a GIF plays as an animation at the current scale.
    bool playsAnimation() const;
    void showAnimation();
    void stopAnimation();
    // Renders the area in view plus a margin when the page is too large to render whole.
    void renderVisibleArea();
    // Where the page's top-left corner sits on the label (centred when smaller).
    QPoint pageOrigin() const;
    void onScrolled();
    // Asks the worker for `area` (page units) of the current page, to be shown at `at` on the
    // label, or as the whole page when `at` is null.
    void requestRender(const QRectF& area, const QPoint& at = QPoint(), bool wholePage = true);
    void onRendered(const FVDocRenderQueue::Tile& tile, const QImage& img, const QString& reason);
    // The document turned: fit modes apply to the turned page.
    void onRotated();

    ImagePageLabel* m_imageLabel = nullptr;
    QPointer<FVDocument> m_doc;
    QBuffer* m_gifBuffer = nullptr;
    int m_zoomMode = ZoomFitPage;
    int m_curPage = 1;
    QPoint m_lastDragPos;
    bool m_areaOnly = false; // the page is shown by the area in view (too large to render whole)
    FVDocRenderQueue* m_queue = nullptr;
    quint64 m_generation = 0;  // of the render asked last; older results are dropped
    QPoint m_renderAt;         // where the area asked last goes on the label
    bool m_renderWhole = true; // the render asked last is the whole page
    QRect m_pendingArea;       // the label area asked last, until it arrives
    QString m_refusal;
};

#endif
