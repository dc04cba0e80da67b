#pragma once
// Base of the page views that show a document's pages in one centred column, zoomed, scrolled
// and drawn from cached blocks (the package view and the comparison panes).

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QScrollArea>
#include <QString>

class FVDocColumnViewPrivate;

// "Page units" are the document's page sizes at scale 1; the scale gives view pixels per page
// unit. Every operation answers its default while no document is shown (no private part).
class FVDocColumnView : public QScrollArea {
    Q_OBJECT
public:
    // Zoom modes of changeZoomMode.
    enum ZoomMode { ZoomCustom = 0, ZoomActual = 1, ZoomFitWidth = 2, ZoomFitHeight = 3, ZoomFitPage = 4 };

    // A frameless scroll area with both scroll bars always shown; Escape ends full-screen reading.
    explicit FVDocColumnView(QWidget* parent = nullptr);
    ~FVDocColumnView() override;

    // Current page; -1 without a document.
    int curPageNo() const;
    int zoomMode() const;
    float getScale() const;
    // No limits here: callers keep the scale in [0.1, 64].
    void setScale(float scale);
    // Stores the mode and, for modes 1 to 4, sets the scale it asks for; emits zoomModeChanged().
    void changeZoomMode(int mode);
    // Content rectangle of a page; null when it has none.
    QRect getPageArea(int page) const;
    // Page under a viewport position; 0 for none.
    int getPageNoByPos(QPoint pos) const;
    QPointF viewPagePosTophysicalPagePos(int page, QPointF pos) const;
    QPointF physicalPagePosToviewPagePos(int page, QPointF pos) const;
    // pos (-1, -1): the page's top; else a point in page units put at the top-left corner.
    void gotoPage(int page, QPoint pos = QPoint(-1, -1));
    // -1: every page is rendered again; else that page's blocks.
    void updateView(int page);

    void setSealIndex(int index);
    int tool() const;
    virtual void setTool(int tool);
    bool isFullScreenRead() const;

signals:
    void scaleChanged(float scale);
    void zoomModeChanged();
    void currentPageChanged(int page);
    void currentPageChanged(QString page);

public slots:
    void onVscrollBarChange(int value);
    void onHscrollBarChange(int value);
    void onPageLoaded(int page);
    void onDelayScrollTimeOut();
    void switchFullScreenRead(int mode);
    void exitFullScreenRead();

protected:
    // The view's private part, owned by the derived view; null while no document is shown.
    virtual FVDocColumnViewPrivate* columnPrivate() const = 0;
    // The tag of the view's log lines, also the context their texts are translated in.
    virtual const char* logTag() const = 0;
    // Writes "[tag:function:line]text" at debug level 10, `text` translated in the tag's context.
    void logDebug(const char* function, int line, const char* text, const QString& arg) const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Home and End go to the first and the last page.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    friend class FVDocColumnViewPrivate;
};
