#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QScrollArea>

class compareChildFrame;
class CompareScenePrivate;
class FVDocument;
class QImage;

// One side of a comparison: the pages of a document in one centred column, drawn in cached
// blocks, with the comparison's difference marks over them. "Page units" are the document's
// page sizes at scale 1; the scale gives view pixels per page unit.
class CompareScene : public QScrollArea {
    Q_OBJECT
public:
    // Zoom modes of changeZoomMode.
    enum ZoomMode { ZoomCustom = 0, ZoomActual = 1, ZoomFitWidth = 2, ZoomFitHeight = 3, ZoomFitPage = 4 };
    // Mouse tools of setTool.
    enum enViewMouseStatus { ToolMove = 0, ToolHover = 1, ToolSelect = 3, ToolSealPlace = 4 };

    // The window argument is not kept.
    explicit CompareScene(compareChildFrame* frame, QWidget* parent = nullptr);
    ~CompareScene() override;

    // Shows `doc` (not owned); a null document leaves the view empty.
    void loadDoc(FVDocument* doc);
    // Forgets the shown document without closing it.
    void close(FVDocument* doc);

    // The current difference in page units; page 0 for none. Shown at the next repaint.
    void setDiffLoc(int page, int x, int y, int w, int h);
    // `list` is the workspace's QList<_diff_loc>, not owned; read at every repaint.
    void sharedDiffArea(void* list);
    // The page at 72 dpi with its marks, for the report; a new image the caller deletes, or null.
    QImage* getDiffPage(int page);
    void cacheDiffImage(int page, QImage* image);
    bool hasCacheDiffImage(int page) const;

    int curPageNo() const;
    int zoomMode() const;
    float getScale() const;
    void setScale(float scale);
    void changeZoomMode(int mode);
    // Content rectangle of a page; null when it has none.
    QRect getPageArea(int page) const;
    // Page under a viewport position; 0 for none.
    int getPageNoByPos(QPoint pos) const;
    QPointF viewPagePosTophysicalPagePos(int page, QPointF pos) const;
    QPointF physicalPagePosToviewPagePos(int page, QPointF pos) const;
    // pos (-1, -1): the page's top; else a point in page units put at the top-left corner.
    void gotoPage(int page, QPoint pos = QPoint(-1, -1));
    // -1: every page; else that page's blocks are rendered again.
    void updateView(int page);

    void setSealIndex(int index);
    int tool() const;
    virtual void setTool(int tool);
    bool isFullScreenRead() const;

    // The private part, for the view's own sources and their tests; null before loadDoc.
    CompareScenePrivate* d_func() const { return d; }

signals:
    void scaleChanged(float scale);
    void zoomModeChanged();
    void currentPageChanged(int page);
    void currentPageChanged(QString page);

public slots:
    void switchFullScreenRead(int mode);
    void exitFullScreenRead();
    void onPageLoaded(int pageNo);
    void onHscrollBarChange(int iVal);
    void onVscrollBarChange(int iVal);
    void onDelayScrollTimeOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CompareScenePrivate* d = nullptr;
};
