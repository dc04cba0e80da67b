// The pen worker of the OFD page view: collects strokes with pressure from mouse or tablet,
// feeds them to the pen engine, keeps the engine's outlines as a live preview (drawn on its own
// thread) and as path text in page units, and tells the view when a batch is finished.
#pragma once

#include "handwriting/BrantelHandWriting.h"

#include <QImage>
#include <atomic>
#include <QList>
#include <QMutex>
#include <QPainterPath>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QThread>
#include <QTimer>

class FVDocViewScene;
class QMouseEvent;
class QTabletEvent;

class HWWacom : public QThread
{
    Q_OBJECT
public:
    // `view` is the parent and is not owned otherwise.
    explicit HWWacom(FVDocViewScene* view);
    ~HWWacom() override;

    virtual void mousePressEvent(QMouseEvent* e);
    virtual void mouseReleaseEvent(QMouseEvent* e);
    virtual void mouseMoveEvent(QMouseEvent* e);
    virtual void tabletEvent(QTabletEvent* e);

    // Stroke start, progress and end at a viewport position with pressure 0..1.
    void handlePressEvent(const QPoint& pos, float pressure);
    void handleMoveEvent(const QPoint& pos, float pressure);
    void handleReleaseEvent(const QPoint& pos, float pressure);

    // Replays stored points "x,y,p;..." (p in hundredths) on `page`, scaled by num/den per axis
    // (1 for a zero numerator) from the page's shown top left plus the offsets, and finishes at once.
    // False for page < 1, no document, a zero denominator under a non-zero numerator or no point.
    bool insertHandWriting(int page, int offsetX, int offsetY, int scaleXNum, int scaleYNum, int scaleXDen,
                           int scaleYDen, int penWidth, const QString& pointText);

    // Asks for a preview pass; at most one runs, asks during a pass fold into one more pass over
    // the newest strokes.
    void draw();
    // Forgets all strokes and the preview; the page number stays.
    void clear();

    QList<QPainterPath>& getPath() { return m_paths; }
    QPixmap getHWComPixmap() const;
    QString pathToString() const { return m_pathText; }
    int pageNo() const { return m_pageNo; }
    bool isHandWriting() const { return !m_points.isEmpty(); }
    // Box of the recorded outlines in viewport pixels; null without any.
    QRect pathRect() const;
    // Passes run so far (tests).
    int passCount() const { return m_passes; }
    // The last outline element of the current stroke already in the settled image; -1 none.
    int bakedElement() const { return m_bakedElement; }
    int bakedPath() const { return m_bakedPath; }
    // Replays `path` from element `from` on: move-tos and whole cubics while the index is below
    // the element count less 3; other elements are skipped.
    static QPainterPath replay(const QPainterPath& path, int from);

signals:
    void wacomFinished();

public slots:
    void drawFinished();

protected:
    void run() override;

    virtual void onCustomStrokeBeginning() {}
    virtual void onCustomPreparePath();
    virtual void onCustomAddMoveTo(float x, float y);
    virtual void onCustomAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3);
    virtual void onCustomClosePath() {}
    virtual void onCustomFillPath();
    virtual void onCustomStrokeEnd() {}

    // The engine calls, one each; a subclass may watch them (the stroke, pressures 0..1).
    virtual void engineDown(float x, float y, float pressure);
    virtual void engineMove(float x, float y, float pressure, int reserved);
    virtual void engineUp(float x, float y, float pressure, int reserved);
    virtual void engineInvalidate();

private:
    friend struct HWWacomCallbacks;
    void feed(bool withUp, const QPoint& upPos, float upPressure);
    QString pageText(float x, float y) const;
    QImage blankPreview() const;
    // Fills `path` into `img` clipped to the stroke's page, antialiased, in the pen colour.
    void fillInto(QImage& img, const QPainterPath& path) const;
    // Adds the current stroke's elements up to a limit that leaves about its last 65 open.
    void settleLast(const QPainterPath& path);

    BTHANDLE m_handle = nullptr;
    QList<QPair<QPoint, double>> m_points;
    QList<QPoint> m_outlinePoints;
    LineListener m_listener;
    QList<QPainterPath> m_paths;
    QList<QPainterPath> m_drawPaths;
    QList<QPainterPath> m_pendingPaths;
    QPainterPath m_path;
    QString m_pathText;
    int m_pageNo = 0;
    bool m_recordOutline = false;
    bool m_penDown = false;
    bool m_tabletUsed = false;
    bool m_redrawPending = false;
    FVDocViewScene* m_view;
    QTimer m_finishTimer;
    QImage m_preview;  // exchanged under m_previewLock
    mutable QMutex m_previewLock;
    QImage m_base;     // settled outlines, drawn once
    QImage m_scratch;  // the base with the current stroke's open part
    int m_bakedElement = -1;
    int m_bakedPath = 0;
    QColor m_drawColor;
    QRectF m_drawClip; // the stroke's page in viewport pixels
    QRectF m_drawBox;  // the strokes' box in viewport pixels, repainted after a pass
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_passes{0};
};
