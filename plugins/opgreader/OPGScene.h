#ifndef OPGSCENE_H
#define OPGSCENE_H

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QScrollArea>

class OPGChildFrame;
class OPGDocument;
class OPGScenePrivate;

// The package window's page view: every page of a package in one centred column, zoomed,
// scrolled and drawn from cached tiles. Page numbers are the package's, from 1; "page units"
// are the core's page sizes at scale 1; the scale gives view pixels per page unit.
class OPGScene : public QScrollArea
{
    Q_OBJECT
public:
    // Zoom modes of changeZoomMode.
    enum ZoomMode { ZoomCustom = 0, ZoomActual = 1, ZoomFitWidth = 2, ZoomFitHeight = 3, ZoomFitPage = 4 };
    // Mouse tools of setTool.
    enum enViewMouseStatus { ToolMove = 0, ToolSignHover = 1, ToolSelect = 3, ToolSealPlace = 4 };

    // The window argument is not kept.
    explicit OPGScene(OPGChildFrame* frame, QWidget* parent = nullptr);
    ~OPGScene() override;

    // Shows `doc` (not owned; it must outlive the view or be followed by no further calls).
    void loadDoc(OPGDocument* doc);
    // Re-reads known page sizes and lays out again after the package changed.
    void reset();

    int curPageNo() const;
    int zoomMode() const;
    float getScale() const;
    // No limits here: callers keep the scale in [0.1, 64].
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
    // -1: every page; else that page's tiles are made again.
    void updateView(int page);

    void setSealIndex(int index);
    int tool() const;
    virtual void setTool(int tool);
    bool isFullScreenRead() const;

    // The private part, for the view's own sources and their tests; null before loadDoc.
    OPGScenePrivate* d_func() const { return d; }

signals:
    void scaleChanged(float scale);
    void zoomModeChanged();
    void currentPageChanged(int page);
    void currentPageChanged(QString page);
    void signFinished();
    void rightSignMenu(QPoint globalPos, QString provider);
    void addSignatureSuccess(QString sealName);

public slots:
    void onVscrollBarChange(int value);
    void onHscrollBarChange(int value);
    void onPageLoaded(int page);
    void onDelayScrollTimeOut();
    void switchFullScreenRead(int mode);
    void exitFullScreenRead();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OPGScenePrivate* d = nullptr;
};

#endif
