// The page layout without a widget: rows per reading mode, rotation, the unit/pixel
// mapping and which pages meet the viewport.
#include "FVDocPageLayout.h"

#include <QtTest>

class TestPageLayout : public QObject
{
    Q_OBJECT

    static QVector<QSizeF> pages(int n)
    {
        QVector<QSizeF> s;
        for (int i = 0; i < n; ++i)
            s << (i == 2 ? QSizeF(1123, 794) : QSizeF(794, 1123)); // page 3 is landscape
        return s;
    }

private slots:
    void rows_data()
    {
        QTest::addColumn<int>("readMode");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QString>("rows"); // pages per row
        QTest::newRow("continuous") << 0 << false << "1|2|3|4|5";
        QTest::newRow("page by page") << 1 << false << "1|2|3|4|5";
        QTest::newRow("two up") << 2 << false << "1,2|3,4|5";
        QTest::newRow("two up, cover alone") << 2 << true << "1|2,3|4,5";
        QTest::newRow("book") << 4 << false << "1|2,3|4,5";
    }

    void rows()
    {
        QFETCH(int, readMode);
        QFETCH(bool, cover);
        QFETCH(QString, rows);
        FVDocPageLayout l;
        l.setPageSizes(pages(5));
        l.layout(0.5f, 0, readMode, cover, QSize(800, 600), 1);
        QStringList got;
        for (int r = 0; r < l.rowCount(); ++r) {
            QStringList ps;
            for (int p : l.row(r).pages) {
                ps << QString::number(p);
                QCOMPARE(l.rowOfPage(p), r);
            }
            got << ps.join(QLatin1Char(','));
        }
        QCOMPARE(got.join(QLatin1Char('|')), rows);
        // No two pages overlap, and each keeps its size at the zoom.
        for (int p = 1; p <= 5; ++p) {
            QCOMPARE(l.pageRect(p).size(), l.displaySize(p).toSize());
            for (int q = p + 1; q <= 5; ++q)
                if (readMode % 2 == 0)
                    QVERIFY(!l.pageRect(p).intersects(l.pageRect(q)));
        }
        QVERIFY(l.pageRect(0).isNull());
        QVERIFY(l.pageRect(6).isNull());
    }

    void mapping_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::newRow("0") << 0;
        QTest::newRow("90") << 90;
        QTest::newRow("180") << 180;
        QTest::newRow("270") << 270;
    }

    // Units to pixels and back land where they started; the page's corners stay on the page.
    void mapping()
    {
        QFETCH(int, rotation);
        FVDocPageLayout l;
        l.setPageSizes(pages(3));
        l.layout(1.5f, rotation, 0, false, QSize(800, 600), 1);
        const QSizeF d = l.displaySize(3);
        QCOMPARE(d, rotation % 180 ? QSizeF(794 * 1.5, 1123 * 1.5) : QSizeF(1123 * 1.5, 794 * 1.5));
        for (const QPointF u : {QPointF(0, 0), QPointF(1123, 794), QPointF(100, 700)}) {
            const QPointF v = l.unitToView(3, u);
            QVERIFY(v.x() >= -1e-6 && v.y() >= -1e-6 && v.x() <= d.width() + 1e-6 && v.y() <= d.height() + 1e-6);
            const QPointF back = l.viewToUnit(3, v);
            QVERIFY(qAbs(back.x() - u.x()) < 1e-6 && qAbs(back.y() - u.y()) < 1e-6);
        }
    }

    // The search over rows answers what a scan of every page would.
    void visiblePages()
    {
        FVDocPageLayout l;
        l.setPageSizes(pages(40));
        l.layout(0.3f, 0, 2, false, QSize(700, 500), 1);
        for (int top = 0; top < l.contentSize().height(); top += 137) {
            const QRect vis(0, top, 700, 500);
            QList<int> scan;
            for (int p = 1; p <= 40; ++p)
                if (l.pageRect(p).intersects(vis))
                    scan << p;
            QCOMPARE(l.visiblePages(vis, false, -1), scan);
        }
        // One row at a time: only the shown row's pages.
        l.layout(0.3f, 0, 3, false, QSize(700, 500), 7);
        const int shown = l.rowOfPage(7);
        QCOMPARE(l.visiblePages(QRect(QPoint(0, 0), l.contentSize()), true, shown), QList<int>({7, 8}));
    }
};

QTEST_APPLESS_MAIN(TestPageLayout)
#include "tst_fvdocpagelayout.moc"
