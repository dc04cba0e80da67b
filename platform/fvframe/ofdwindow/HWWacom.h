// The pen worker of the OFD page view: collects strokes with pressure from mouse or tablet,
// feeds them to the pen engine, keeps the engine's outlines as a live preview (drawn on its own
// thread) and as path text in page units, and tells the view when a batch is finished.
#pragma once

#include "handwriting/BrantelHandWriting.h"

#include <QImage>
#include <atomic>
#include <vector>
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
class QPainter;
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
    // Paints the part of the preview inside `exposed` (viewport pixels) onto `p`, scaled from the
    // preview's size to `viewportSize`; only where strokes were drawn since the last clear.
    void paintPreview(QPainter& p, const QRect& exposed, const QSize& viewportSize) const;
    // The recorded outlines as path text; an outline still being recorded included.
    QString pathToString() const;
    // Path text ("M x y ", "B x1 y1 x2 y2 x3 y3 ") of `outline`, given in page units: a run of
    // curves whose points all lie within `tolerance` of the line from the run's start to its end
    // is written as one straight curve, so a slow stroke costs no more than a quick one.
    static QString inkText(const std::vector<QPainterPath::Element>& outline, double tolerance);
    int pageNo() const { return m_pageNo; }
    bool isHandWriting() const { return !m_points.isEmpty(); }
    // Box of the recorded outlines in viewport pixels; null without any.
    QRect pathRect() const;
    // Box of the path text's points in page units, taken with the text; null without any. The
    // pages may move between a stroke's end and its commit: this box stays with the strokes.
    QRectF inkRect() const { return m_inkRect; }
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
    // While a stroke is drawn, pointer moves are delivered one by one, never merged.
    void keepEveryMove(bool on);
    // A viewport point of the strokes' page in page units, recorded into the ink's box.
    QPointF inkPoint(float x, float y);
    // Page units within which a point of the ink adds nothing.
    double inkTolerance() const;
    QImage blankPreview() const;
    // Fills `path` into `img` clipped to the stroke's page, antialiased, in the pen colour.
    void fillInto(QImage& img, const QPainterPath& path) const;
    // Adds the current stroke's elements up to a limit that leaves about its last 65 open;
    // `path` holds the stroke's elements from index `offset` on. The device pixels changed.
    QRect settleLast(const QPainterPath& path, int offset);
    void snapshotPaths();
    void cutPath(int n);
    // Takes the next element of the engine's report (a move-to, or a curve of three points).
    void reportElement(QPainterPath::ElementType type, const QPointF* pts, int count);
    void endReport();
    // Device pixels of `img` that filling `path` may change.
    QRect dirtyOf(const QImage& img, const QPainterPath& path) const;
    // Puts `dirty` of the retained scratch image into the preview (under the preview lock).
    void publish(const QRect& dirty);

    BTHANDLE m_handle = nullptr;
    QList<QPair<QPoint, double>> m_points;
    QList<QPoint> m_outlinePoints;
    LineListener m_listener;
    QList<QPainterPath> m_paths;
    QList<QPainterPath> m_drawPaths; // the last one holds the current stroke from m_drawOffset on
    int m_drawOffset = 0;
    QPainterPath m_path;
    std::vector<QPainterPath::Element> m_report; // the engine's last report; m_path's elements when aligned
    int m_mergeAt = 0;                           // element the current report has reached
    bool m_reportAligned = true;                 // m_path's elements stand at the report's indices
    bool m_pathInStep = true;                    // this report is written into m_path as it comes
    QString m_pathText;
    std::vector<QPainterPath::Element> m_ink; // the final outline being recorded, page units
    QRectF m_inkRect;                         // every point of m_pathText and m_ink
    bool m_inkRectSet = false;
    int m_pageNo = 0;
    bool m_recordOutline = false;
    bool m_penDown = false;
    bool m_keepingMoves = false;
    bool m_mergedMoves = true; // the program's own choice, given back after a stroke
    bool m_tabletUsed = false;
    bool m_redrawPending = false;
    FVDocViewScene* m_view;
    QTimer m_finishTimer;
    QImage m_preview;   // what the view paints; changed under m_previewLock
    mutable QMutex m_previewLock;
    QRect m_previewInk; // device pixels of the preview drawn since the last clear; under m_previewLock
    QRect m_unshown;    // device pixels published but not yet repainted; under m_previewLock
    QImage m_base;      // settled outlines, drawn once
    QImage m_scratch;   // the base with the current stroke's open part; kept between passes
    QRect m_openDirty;  // device pixels of the scratch holding the open part of the last pass
    int m_bakedElement = -1;
    int m_bakedPath = 0;
    QColor m_drawColor;
    QRectF m_drawClip; // the stroke's page in viewport pixels
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_passes{0};
};
