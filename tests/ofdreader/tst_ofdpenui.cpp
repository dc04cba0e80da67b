// Handwriting in the real frame on an X display: the pen tool chosen on the ribbon, two strokes
// drawn with real pointer events on page 2, one annotation a second later, saved and reopened.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "standinofds.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <QDir>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

class TestOfdPenUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void drawSaveReopen();
    void panelMenuAndReadout();

private:
    // While a pop-up menu runs its own loop, `step` is called for each new pop-up shown; it
    // answers false once it has nothing more to do.
    void onPopups(const std::function<bool(QMenu*)>& step);
    static void xdoStart(const QStringList& args);
    QWidget* content(const QString& id) const;
    void chooseTab(const QString& text);
    // Strokes through the viewport points with real button and motion events, in one run of the
    // tool: a slow start of a second run would let the batch's finish timer split the strokes.
    void drawStrokes(FVDocViewScene* view, const QList<QList<QPoint>>& strokes);
    void shot(FVDocViewScene* view, const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
    stAnnotation m_pen;
};

void TestOfdPenUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    const QString copy = standin::ofdSampleAt("ofd/layout__Page5.ofd", m_tmp.filePath("layout__Page5.ofd"));
    QVERIFY(!copy.isEmpty());
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    m_shots = fvShotDir(QStringLiteral("ofdpen"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    FV_SHOW_AND_OPEN(m_frame, copy, QRect(0, 0, 1280, 900), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void TestOfdPenUi::cleanupTestCase()
{
    delete m_frame;
}

QWidget* TestOfdPenUi::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

void TestOfdPenUi::chooseTab(const QString& text)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), text);
}

void TestOfdPenUi::drawStrokes(FVDocViewScene* view, const QList<QList<QPoint>>& strokes)
{
    QStringList args;
    const auto g = [view](const QPoint& p) { return view->viewport()->mapToGlobal(p); };
    for (const QList<QPoint>& pts : strokes) {
        args << "mousemove"
             << "--sync" << QString::number(g(pts[0]).x()) << QString::number(g(pts[0]).y()) << "mousedown"
             << "1";
        for (int i = 1; i < pts.size(); ++i)
            args << "sleep"
                 << "0.02"
                 << "mousemove"
                 << "--sync" << QString::number(g(pts[i]).x())
                 << QString::number(g(pts[i]).y()); // paced, so the moves are not merged into one
        args << "mouseup"
             << "1";
    }
    QProcess xdo;
    xdo.start("xdotool", args);
    QVERIFY(QTest::qWaitFor([&xdo] { return xdo.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(xdo.exitCode(), 0);
}

void TestOfdPenUi::shot(FVDocViewScene* view, const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestOfdPenUi::drawSaveReopen()
{
    FVDocViewScene* view = m_window->getView();
    FVDocAnnotManager* am = m_window->getDoc()->getAnnotManager();
    // The window's delayed set-up makes the pen panel, which hands its record to the manager;
    // the tools arm only once it exists. The test pens in red.
    QTRY_VERIFY_WITH_TIMEOUT(am->getAnnotationArg(), 10000);
    am->getAnnotationArg()->lineWidth = 2;
    am->getAnnotationArg()->opacity = 100;
    am->getAnnotationArg()->penColor = QColor(255, 0, 0);
    chooseTab(QStringLiteral("注释"));
    QVERIFY(fvXdoClick(content("annot_button_wacom")->mapToGlobal(content("annot_button_wacom")->rect().center())));
    QTRY_COMPARE(view->tool(), 5);
    QCOMPARE(am->getAnnotationArg()->type, 11);
    view->gotoPage(2);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const QRect page = view->getPageArea(2).translated(-view->horizontalScrollBar()->value(),
                                                          -view->verticalScrollBar()->value());
    const QPoint o = page.topLeft() + QPoint(80, 80);
    QList<QPoint> s1, s2;
    for (int i = 0; i <= 30; ++i) {
        const double t = i / 30.0;
        s1 << o + QPoint(int(t * 220), int(std::sin(t * 6.28) * 40));
        s2 << o + QPoint(int(t * 220), 90 + int(t * t * 60));
    }
    drawStrokes(view, {s1, s2});
    shot(view, "1-strokes-held");
    // Where the strokes were drawn on the page, read while they are held: the pages cannot move
    // under held strokes.
    const auto onPage = [view](const QPoint& p) { return view->clientViewPosTophysicalPagePos(2, p); };
    const QRect drawn = QPolygon(QVector<QPoint>::fromList(s1 + s2)).boundingRect();
    const QRectF drawnPage(onPage(drawn.topLeft()), onPage(drawn.bottomRight()));
    const QList<QPointF> ends{onPage(s1.first()), onPage(s1.last()), onPage(s2.first()), onPage(s2.last())};
    QTRY_COMPARE_WITH_TIMEOUT(m_window->getDoc()->engine()->annotations(2).size(), 1, 5000);
    shot(view, "2-committed");

    const QString saved = m_tmp.filePath("pen-saved.ofd");
    QVERIFY(m_window->getDoc()->saveAs(saved));

    QVERIFY(m_frame->openFileByPath(saved));
    auto* reopened = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild());
    QVERIFY(reopened && reopened != m_window);
    const QList<fixdoc::Annotation> list = reopened->getDoc()->engine()->annotations(2);
    QCOMPARE(list.size(), 1);
    const fixdoc::Annotation saved1 = list.first();
    const QRectF box = saved1.boundary;
    QPainterPath ink;
    ink.setFillRule(Qt::WindingFill);
    for (const QPainterPath& p : saved1.appearance.paths)
        ink.addPath(p.translated(box.topLeft()));
    const QRectF inkBox = ink.boundingRect();
    const auto text = [](const QRectF& r) {
        return QStringLiteral("(%1 %2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QString state = QStringLiteral("box %1 strokes %2 drawn %3").arg(text(box), text(inkBox), text(drawnPage));
    QVERIFY2(!ink.isEmpty(), "the saved annotation has no strokes");
    // Every saved stroke lies inside the saved box: a reader that clips to it keeps all the ink.
    // The file keeps lengths to 10^-6 mm.
    QVERIFY2(box.adjusted(-1e-3, -1e-3, 1e-3, 1e-3).contains(inkBox), qPrintable(state));
    // The box is the strokes' own, no wider than the pen's room around them (line width 2).
    const double room = 2 + 0.5;
    QVERIFY2(inkBox.adjusted(-room, -room, room, room).contains(box), qPrintable(state));
    // The strokes are where they were drawn: the ends of both are inked, and the sine stroke
    // keeps its crest and trough however busy the machine is (no move of a stroke is merged).
    for (const QPointF& end : ends)
        QVERIFY2(ink.intersects(QRectF(end - QPointF(1, 1), QSizeF(2, 2))),
                 qPrintable(QStringLiteral("no ink at %1 %2; ").arg(end.x()).arg(end.y()) + state));
    QVERIFY2(inkBox.height() > drawnPage.height() * 0.9, qPrintable(state));
    QVERIFY2(drawnPage.adjusted(-room, -room, room, room).contains(inkBox), qPrintable(state));

    // The look after reopening: the page draws the strokes, all of them inside the box.
    FVDocViewScene* v2 = reopened->getView();
    v2->gotoPage(2);
    shot(v2, "3-reopened");
    const QImage img = v2->viewport()->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    for (const QPointF& end : ends) {
        const QPointF at = v2->physicalPagePosToclientViewPos(2, end) * dpr;
        int red = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                red += isRed(img.pixelColor(int(at.x()) + dx, int(at.y()) + dy));
        QVERIFY2(red > 0,
                 qPrintable(QStringLiteral("the reopened strokes are not drawn at %1 %2").arg(end.x()).arg(end.y())));
    }
    // What the annotation adds to the page (the page has red of its own) lies inside the box and
    // reaches as far as the saved strokes: nothing of them is cut.
    const fixdoc::Document* eng = reopened->getDoc()->engine();
    const double scale = 4;
    const QRectF region = box.adjusted(-6, -6, 6, 6);
    const QImage with = eng->render(2, scale, 0, region);
    const QImage without = eng->render(2, scale, 0, region, fixdoc::RenderDefault, {saved1.id});
    QVERIFY(!with.isNull() && with.size() == without.size());
    QRect added;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                added |= QRect(x, y, 1, 1);
    const QRectF addedOnPage(region.topLeft() + QPointF(added.topLeft()) / scale, QSizeF(added.size()) / scale);
    const QString look = QStringLiteral("drawn %1; ").arg(text(addedOnPage)) + state;
    QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(addedOnPage), qPrintable(look));
    QVERIFY2(addedOnPage.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inkBox), qPrintable(look));
}

void TestOfdPenUi::xdoStart(const QStringList& args)
{
    QProcess::startDetached(QStringLiteral("xdotool"), args);
}

void TestOfdPenUi::onPopups(const std::function<bool(QMenu*)>& step)
{
    auto* timer = new QTimer(this);
    auto last = std::make_shared<QPointer<QWidget>>();
    connect(timer, &QTimer::timeout, this, [timer, last, step]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu == *last || !menu->isVisible())
            return;
        *last = menu;
        if (!step(menu))
            timer->deleteLater();
    });
    timer->start(300);
}

// The pen panel's colour set, the page view's menu and the pointer readout, driven as a user does.
void TestOfdPenUi::panelMenuAndReadout()
{
    auto* window = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild());
    QVERIFY(window);
    FVDocViewScene* view = window->getView();
    FVDocAnnotManager* am = window->getDoc()->getAnnotManager();
    QTRY_VERIFY_WITH_TIMEOUT(am->getAnnotationArg(), 10000);
    const int alpha = am->getAnnotationArg()->penColor.alpha();
    const QString shots = m_shots;

    // The colour set pops up under its ribbon button; the blue button takes the pen and closes it.
    m_window = window;
    chooseTab(QStringLiteral("注释"));
    onPopups([shots](QMenu* menu) {
        for (QPushButton* b : menu->findChildren<QPushButton*>())
            if (b->styleSheet() == QLatin1String("background: blue") && b->isVisible()) {
                QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/4-pen-colours.png");
                const QPoint at = b->mapToGlobal(b->rect().center());
                xdoStart({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
                return false;
            }
        return true;
    });
    QWidget* colour = content("annot_button_setting_color");
    QVERIFY(colour);
    QVERIFY(fvXdoClick(colour->mapToGlobal(colour->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(am->getAnnotationArg()->penColor, QColor(0, 0, 255, alpha), 10000);
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // The page view's menu: 缩放 > 放大 zooms in.
    window->getView()->setTool(0);
    QTRY_COMPARE(view->tool(), 0);
    const float before = window->getDoc()->getScale();
    auto clickAction = [](QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(a).center());
                xdoStart({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
                return true;
            }
        return false;
    };
    onPopups([shots, clickAction](QMenu* menu) {
        if (clickAction(menu, QStringLiteral("缩放"))) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/5-page-menu.png");
            return true;
        }
        clickAction(menu, QStringLiteral("放大"));
        return false;
    });
    const QRect page = view->getPageArea(view->curPageNo()).translated(-view->horizontalScrollBar()->value(),
                                                                        -view->verticalScrollBar()->value());
    // Away from the annotation drawn near the page's top left.
    const QPoint onPage = view->viewport()->mapToGlobal(
        page.intersected(view->viewport()->rect()).bottomRight() - QPoint(60, 60));
    QVERIFY(fvXdoClick(onPage, 3));
    QTRY_VERIFY_WITH_TIMEOUT(window->getDoc()->getScale() > before, 10000);
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // The readout under the resting pointer, copied with Ctrl+C.
    QVariantMap settings = FVMainWindow::testSettings();
    settings.insert(QStringLiteral("ShowMousePos"), true);
    FVMainWindow::setTestSettings(settings);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    QProcess move;
    move.start("xdotool", {"mousemove", "--sync", QString::number(onPage.x() + 5), QString::number(onPage.y() + 5)});
    QVERIFY(move.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
    QVERIFY(QToolTip::text().startsWith(QStringLiteral("屏幕坐标:")));
    QGuiApplication::primaryScreen()->grabWindow(0).save(m_shots + "/6-readout.png");
    const QString tip = QToolTip::text();
    QProcess key;
    key.start("xdotool", {"key", "ctrl+c"});
    QVERIFY(key.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), tip, 5000);
    QCOMPARE(tip.split(QStringLiteral("\r\n")).size(), 6);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdPenUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdpenui.moc"
