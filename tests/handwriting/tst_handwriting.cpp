// The pen engine's outline: it covers the pen, its width follows pressure and it is repeatable.
#include "handwriting/BrantelHandWriting.h"

#include <QPainter>
#include <QPainterPath>
#include <QtTest>
#include <cmath>

namespace {

struct Feed {
    QVector<QPointF> points;
    float pressure;
};

// Collects what the engine reports into one winding-filled path.
struct Collector {
    QPainterPath path;
    QStringList order;
    static Collector* of(void* u) { return static_cast<Collector*>(u); }
};

LineListener listener()
{
    LineListener l;
    l.strokeBeginning = [](void* u) { Collector::of(u)->order << "begin"; };
    l.preparePath = [](void* u) {
        Collector::of(u)->path = QPainterPath();
        Collector::of(u)->path.setFillRule(Qt::WindingFill);
        Collector::of(u)->order << "prepare";
    };
    l.addMoveTo = [](float x, float y, void* u) { Collector::of(u)->path.moveTo(x, y); };
    l.addCurve = [](float x1, float y1, float x2, float y2, float x3, float y3, void* u) {
        Collector::of(u)->path.cubicTo(x1, y1, x2, y2, x3, y3);
    };
    l.closePath = [](void* u) { Collector::of(u)->path.closeSubpath(); };
    l.fillPath = [](void* u) { Collector::of(u)->order << "fill"; };
    l.strokeEnd = [](void* u) { Collector::of(u)->order << "end"; };
    return l;
}

QPainterPath outline(const Feed& f, float width, QStringList* order = nullptr)
{
    BTHANDLE h = nullptr;
    btCreateHandwriting(&h);
    Collector c;
    LineListener l = listener();
    btSetLineListener(h, &l, &c);
    btSetPenWidth(h, width);
    btLineDown(h, f.points[0].x(), f.points[0].y(), f.pressure);
    for (int i = 1; i + 1 < f.points.size(); ++i)
        btLineMove(h, f.points[i].x(), f.points[i].y(), f.pressure, 0);
    const QPointF last = f.points.last();
    btLineUp(h, last.x(), last.y(), f.pressure, 0);
    btInvalidate(h);
    btFreeHandwriting(h);
    if (order)
        *order = c.order;
    return c.path;
}

// Whether `next` keeps all of `before` but its last two pieces (13 elements each).
bool keepsHead(const QPainterPath& before, const QPainterPath& next)
{
    const int head = before.elementCount() - 26;
    for (int k = 0; k < head; ++k)
        if (k >= next.elementCount() || before.elementAt(k).x != next.elementAt(k).x
            || before.elementAt(k).y != next.elementAt(k).y || before.elementAt(k).type != next.elementAt(k).type)
            return false;
    return true;
}

// Feeds `f` the way the pen worker does while the pen moves: the whole stroke so far before every
// report, on one engine `h`; the outline reported after the stroke's end. `headKept` tells whether
// every report kept all of the one before but its end.
QPainterPath growingOutline(BTHANDLE h, const Feed& f, bool* headKept)
{
    Collector c;
    LineListener l = listener();
    btSetLineListener(h, &l, &c);
    *headKept = true;
    QPainterPath before;
    for (int n = 1; n <= f.points.size(); ++n) {
        btLineDown(h, f.points[0].x(), f.points[0].y(), f.pressure);
        for (int i = 1; i < n; ++i) {
            if (n == f.points.size() && i + 1 == n)
                btLineUp(h, f.points[i].x(), f.points[i].y(), f.pressure, 0);
            else
                btLineMove(h, f.points[i].x(), f.points[i].y(), f.pressure, 0);
        }
        btInvalidate(h);
        // The ended stroke's report is its compact outline; only the growing ones keep their head.
        if (n < f.points.size())
            *headKept = *headKept && keepsHead(before, c.path);
        before = c.path;
    }
    return c.path;
}

// The path filled antialiased into an image of the points' area.
QImage rendered(const QPainterPath& p)
{
    QImage img(200, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(p, Qt::black);
    return img;
}

int largestAlphaGap(const QImage& a, const QImage& b)
{
    int gap = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            gap = qMax(gap, qAbs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return gap;
}

} // namespace

class TestHandwriting : public QObject
{
    Q_OBJECT
private slots:
    void outline_data();
    void outline();
    void growingFeedEqualsOneFeed_data() { outline_data(); }
    void growingFeedEqualsOneFeed();
    void endedStrokeIsCompact_data();
    void endedStrokeIsCompact();
    void noListenerNoHandle();
};

void TestHandwriting::outline_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<float>("pressure");
    QTest::addColumn<bool>("horizontal"); // a straight horizontal line: width is measurable
    QVector<QPointF> zig;
    for (int i = 0; i < 40; ++i)
        zig << QPointF(10 + i * 3, 50 + (i % 2 ? 6 : -6) + (i % 3) * 0.2);
    QVector<QPointF> jitter;
    for (int i = 0; i < 60; ++i)
        jitter << QPointF(20 + i * 0.3, 30 + (i % 2) * 0.1);
    const QVector<QPointF> line{{10, 40}, {60, 40}, {120, 40}};
    QTest::newRow("dot, full") << QVector<QPointF>{{30, 30}} << 1.0f << false;
    QTest::newRow("dot, none") << QVector<QPointF>{{30, 30}} << 0.0f << false;
    QTest::newRow("line, full") << line << 1.0f << true;
    QTest::newRow("line, none") << line << 0.0f << false;
    QTest::newRow("zig-zag, full") << zig << 1.0f << false;
    QTest::newRow("zig-zag, none") << zig << 0.0f << false;
    QTest::newRow("sub-pixel jitter") << jitter << 0.5f << false;
}

void TestHandwriting::outline()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(float, pressure);
    QFETCH(bool, horizontal);
    const float width = 8;
    QStringList order;
    const QPainterPath p = ::outline({points, pressure}, width, &order);
    QCOMPARE(order, (QStringList{"begin", "prepare", "fill", "end"}));
    QVERIFY(!p.isEmpty());
    for (const QPointF& pt : points)
        QVERIFY2(p.contains(pt), qPrintable(QStringLiteral("%1,%2 outside").arg(pt.x()).arg(pt.y())));
    const QRectF box = p.boundingRect();
    QVERIFY(box.width() >= 1.0 && box.height() >= 1.0); // still visible at pressure 0
    if (horizontal)
        QVERIFY2(qAbs(box.height() - width) <= width * 0.1, qPrintable(QString::number(box.height())));
    // Away from the points the pen does not reach: the outline stays near the stroke.
    QRectF around;
    for (const QPointF& pt : points)
        around |= QRectF(pt, QSizeF(0.001, 0.001));
    QVERIFY(around.adjusted(-width, -width, width, width).contains(box));
    QCOMPARE(::outline({points, pressure}, width), p); // equal feeds, equal outlines
}

// The outline grown point by point while the pen moves is the one a single feed gives, also for a
// following stroke that leaves the first one's path after the same first point; each report
// changes only the end of the one before.
void TestHandwriting::growingFeedEqualsOneFeed()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(float, pressure);
    const float width = 8;
    QVector<QPointF> other = points;
    for (int i = 1; i < other.size(); ++i)
        other[i] += QPointF(i % 3, 5);
    other << points.last() + QPointF(4, 9);
    BTHANDLE h = nullptr;
    QCOMPARE(btCreateHandwriting(&h), 0);
    btSetPenWidth(h, width);
    for (const QVector<QPointF>& stroke : {points, other}) {
        bool headKept = false;
        const QImage grown = rendered(growingOutline(h, {stroke, pressure}, &headKept));
        QVERIFY(headKept); // what the preview has settled stays right
        const QImage once = rendered(::outline({stroke, pressure}, width));
        QVERIFY(largestAlphaGap(once, rendered(QPainterPath())) > 0);
        QVERIFY2(largestAlphaGap(grown, once) <= 8, qPrintable(QString::number(largestAlphaGap(grown, once))));
    }
    btFreeHandwriting(h);
}

void TestHandwriting::endedStrokeIsCompact_data()
{
    outline_data();
    QVector<QPointF> loop; // a signature-like loop, a point every two pixels
    for (int i = 0; i < 120; ++i)
        loop << QPointF(30 + i * 1.2 + 12 * std::cos(i / 9.0), 60 + 30 * std::sin(i / 9.0));
    QTest::newRow("loop, half") << loop << 0.5f << false;
}

// Once the pen lifts, the outline covers the ink of the last growing report in no more shapes.
void TestHandwriting::endedStrokeIsCompact()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(float, pressure);
    const float width = 8;
    BTHANDLE h = nullptr;
    QCOMPARE(btCreateHandwriting(&h), 0);
    btSetPenWidth(h, width);
    Collector c;
    LineListener l = listener();
    btSetLineListener(h, &l, &c);
    btLineDown(h, points[0].x(), points[0].y(), pressure);
    for (int i = 1; i < points.size(); ++i)
        btLineMove(h, points[i].x(), points[i].y(), pressure, 0);
    btInvalidate(h);
    btFreeHandwriting(h);
    const QPainterPath ended = ::outline({points, pressure}, width);
    // Edge pixels differ by their antialiasing (the growing report's shapes overlap there); no
    // pixel is inked in one and left nearly blank in the other.
    const QImage a = rendered(c.path), b = rendered(ended);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int p = qAlpha(a.pixel(x, y)), q = qAlpha(b.pixel(x, y));
            differing += (qMax(p, q) >= 192 && qMin(p, q) < 64) ? 1 : 0;
        }
    QCOMPARE(differing, 0);
    QVERIFY(ended.elementCount() <= c.path.elementCount());
    if (points.size() > 100)
        QVERIFY2(ended.elementCount() * 2 < c.path.elementCount(),
                 qPrintable(QStringLiteral("%1 of %2").arg(ended.elementCount()).arg(c.path.elementCount())));
}

void TestHandwriting::noListenerNoHandle()
{
    QVERIFY(btInvalidate(nullptr) != 0);
    BTHANDLE h = nullptr;
    QCOMPARE(btCreateHandwriting(&h), 0);
    QVERIFY(h);
    QVERIFY(btSetPenWidth(h, 0) != 0);
    btLineDown(h, 1, 1, 1);
    QVERIFY(btInvalidate(h) != 0); // nothing to report to
    btFreeHandwriting(h);
}

QTEST_GUILESS_MAIN(TestHandwriting)
#include "tst_handwriting.moc"
