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

    // Asks for a preview pass; at most one runs, further asks fold into one more pass.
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

private:
    friend struct HWWacomCallbacks;
    void feed(bool withUp, const QPoint& upPos, float upPressure);
    QString pageText(float x, float y) const;
    void startPass();
    QImage blankPreview() const;

    BTHANDLE m_handle = nullptr;
    QList<QPair<QPoint, double>> m_points;
    QList<QPoint> m_outlinePoints;
    LineListener m_listener;
    QList<QPainterPath> m_paths;
    QList<QPainterPath> m_drawPaths;
    QPainterPath m_path;
    QString m_pathText;
    int m_pageNo = 0;
    bool m_recordOutline = false;
    bool m_penDown = false;
    bool m_tabletUsed = false;
    bool m_redrawPending = false;
    FVDocViewScene* m_view;
    QTimer m_finishTimer;
    QImage m_preview;
    QImage m_base;    // outlines of finished strokes, drawn once
    int m_baseCount = 0;
    QImage m_scratch; // the pass's result
    QColor m_drawColor;
    QSize m_drawSize;
    qreal m_drawRatio = 1;
    std::atomic<bool> m_stop{false};
    int m_passes = 0;
};
