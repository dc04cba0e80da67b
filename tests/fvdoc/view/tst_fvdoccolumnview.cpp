// The column page view over a page source of its own: what it asks of the source and of the
// derived view's hooks, and a page that changes size while one of its blocks renders.
#include "FVDocColumnView.h"
#include "FVDocColumnViewPrivate.h"
#include "FVDocPageSource.h"
#include "FVDocViewPageCached.h"

#include <QPainter>
#include <QScrollBar>
#include <QtTest>

namespace {

class FakeSource : public FVDocPageSource {
public:
    int pageCount() const override { return sizes.size(); }
    QSize pageSize(int page) const override { return sizes.value(page - 1, QSize(-1, -1)); }
    QImage renderRegion(int page, const QRectF& unitRect, float scale, const QSize& pixels) override
    {
        Q_UNUSED(unitRect);
        Q_UNUSED(scale);
        ++renders;
        if (onRender)
            onRender(page);
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }

    QVector<QSize> sizes;
    int renders = 0;
    std::function<void(int)> onRender;
};

class FakeView;

class FakePrivate : public FVDocColumnViewPrivate {
public:
    FakePrivate(FVDocColumnView* view, FakeSource* source) : FVDocColumnViewPrivate(view, source) {}

    int tracked = 0;
    float handedScale = 0;
    int decorated = 0;
    QList<int> paintedOver;

protected:
    void trackCurrentPage() override { ++tracked; }
    void scaleApplied(float s) override { handedScale = s; }
    void decorateBlock(QImage* image, const QRect& block, int page) override
    {
        Q_UNUSED(image);
        Q_UNUSED(block);
        Q_UNUSED(page);
        ++decorated;
    }
    void paintOverPage(QPainter& painter, int page, const QRect& R) override
    {
        Q_UNUSED(painter);
        Q_UNUSED(R);
        paintedOver << page;
    }
};

class FakeView : public FVDocColumnView {
public:
    ~FakeView() override { delete d; }
    void showSource(FakeSource* source)
    {
        d = new FakePrivate(this, source);
        d->updatePageSize(1, source->pageCount());
        d->loadPageSize(1);
    }
    FakePrivate* d = nullptr;

protected:
    FVDocColumnViewPrivate* columnPrivate() const override { return d; }
    const char* logTag() const override { return "FakeView"; }
};

} // namespace

class TestFVDocColumnView : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutDocument();
    void hooksOfTheDerivedView();
    void pageResizedWhileRenderingKeepsTheNewLayout();
};

void TestFVDocColumnView::defaultsWithoutDocument()
{
    FakeView view;
    QCOMPARE(view.curPageNo(), -1);
    QCOMPARE(view.zoomMode(), 0);
    QCOMPARE(view.getScale(), 1.0f);
    QCOMPARE(view.tool(), 0);
    QVERIFY(view.getPageArea(1).isNull());
    QCOMPARE(view.getPageNoByPos(QPoint(5, 5)), 0);
    view.gotoPage(2);
    view.setScale(2.0f);
    view.updateView(-1);
    QVERIFY(!view.grab().isNull());
}

void TestFVDocColumnView::hooksOfTheDerivedView()
{
    FakeSource source;
    source.sizes = QVector<QSize>(6, QSize(300, 400));
    FakeView view;
    view.resize(500, 400);
    view.showSource(&source);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int tracked = view.d->tracked;
    view.verticalScrollBar()->setValue(500);
    QVERIFY(view.d->tracked > tracked);
    QVERIFY(view.d->decorated > 0);
    QCOMPARE(view.d->decorated, view.d->pixelRequests);
    view.setScale(1.5f);
    QCOMPARE(view.d->handedScale, 1.5f);
    view.d->paintedOver.clear();
    view.viewport()->repaint();
    QVERIFY(!view.d->paintedOver.isEmpty());
    for (int page : view.d->paintedOver)
        QVERIFY(view.d->viewRect(page).intersects(view.viewport()->rect()));
}

// The document learns page 1's real size while rendering it, as a lazily loaded page does: the
// blocks cached afterwards belong to the page's new place and size.
void TestFVDocColumnView::pageResizedWhileRenderingKeepsTheNewLayout()
{
    FakeSource source;
    // Page 1 starts two blocks wide and shrinks to one.
    source.sizes = {QSize(1500, 300), QSize(300, 300), QSize(300, 300)};
    FakeView view;
    view.resize(700, 900);
    view.showSource(&source);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    bool once = false;
    source.onRender = [&](int page) {
        if (page != 1 || once)
            return;
        once = true;
        source.sizes[0] = QSize(600, 500);
        view.onPageLoaded(1);
    };
    view.d->pageCache->clearAllPageBlockPixmap();
    view.d->decorated = 0;
    view.d->postRenderTask(false);
    QVERIFY(once);
    QCOMPARE(view.getPageArea(1).size(), QSize(600, 500));
    QMap<int, QRect> fresh = view.d->pageRects;
    view.d->loadPageSize(1);
    QCOMPARE(view.d->pageRects, fresh);
    // Each page was rendered once for its final size; nothing of page 1's old second block.
    for (int page = 1; page <= 3; ++page)
        QVERIFY(view.d->pageCache->hasPageBlockPixmap(page, 1));
    QVERIFY(!view.d->pageCache->hasPageBlockPixmap(1, 2));
    QCOMPARE(view.d->decorated, 3);
}

QTEST_MAIN(TestFVDocColumnView)
#include "tst_fvdoccolumnview.moc"
