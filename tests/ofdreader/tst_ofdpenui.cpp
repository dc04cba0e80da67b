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
    // One stroke through the viewport points with real button and motion events.
    void drawStroke(FVDocViewScene* view, const QList<QPoint>& pts);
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

void TestOfdPenUi::drawStroke(FVDocViewScene* view, const QList<QPoint>& pts)
{
    QStringList args;
    const auto g = [view](const QPoint& p) { return view->viewport()->mapToGlobal(p); };
    args << "mousemove" << "--sync" << QString::number(g(pts[0]).x()) << QString::number(g(pts[0]).y())
         << "mousedown" << "1";
    for (int i = 1; i < pts.size(); ++i)
        args << "sleep" << "0.02" << "mousemove" << "--sync" << QString::number(g(pts[i]).x())
             << QString::number(g(pts[i]).y()); // paced, so the moves are not merged into one
    args << "mouseup" << "1";
    QProcess xdo;
    xdo.start("xdotool", args);
    QVERIFY(QTest::qWaitFor([&xdo] { return xdo.state() == QProcess::NotRunning; }, 15000));
    QCOMPARE(xdo.exitCode(), 0);
}

void TestOfdPenUi::shot(FVDocViewScene* view, const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    QTest::qWait(100);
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
    drawStroke(view, s1);
    drawStroke(view, s2);
    QTest::qWait(300);
    shot(view, "1-strokes-held");
    const QRect drawn = QPolygon(QVector<QPoint>::fromList(s1 + s2)).boundingRect();
    const QRectF drawnPage(view->clientViewPosTophysicalPagePos(2, drawn.topLeft()),
                           view->clientViewPosTophysicalPagePos(2, drawn.bottomRight()));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->getDoc()->engine()->annotations(2).size(), 1, 5000);
    shot(view, "2-committed");

    const QString saved = m_tmp.filePath("pen-saved.ofd");
    QVERIFY(m_window->getDoc()->saveAs(saved));

    QVERIFY(m_frame->openFileByPath(saved));
    auto* reopened = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild());
    QVERIFY(reopened && reopened != m_window);
    const QList<fixdoc::Annotation> list = reopened->getDoc()->engine()->annotations(2);
    QCOMPARE(list.size(), 1);
    const QRectF box = list.first().boundary;
    const double pen = 4; // the pen's reach around the drawn points, page units
    QVERIFY2(drawnPage.adjusted(-pen, -pen, pen, pen).contains(box),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    QVERIFY(box.contains(drawnPage.center()));
    // The sine stroke's crest and trough are drawn, not merged into a straight line.
    QVERIFY(box.height() > drawnPage.height() * 0.9);
    FVDocViewScene* v2 = reopened->getView();
    v2->gotoPage(2);
    shot(v2, "3-reopened");
    // The annotation renders: red pixels where the first stroke starts.
    const QImage img = v2->viewport()->grab().toImage();
    const QPointF start = v2->physicalPagePosToclientViewPos(2, view->clientViewPosTophysicalPagePos(2, s1.first()));
    int red = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = img.pixelColor(int(start.x() * img.devicePixelRatio()) + dx,
                                            int(start.y() * img.devicePixelRatio()) + dy);
            red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    QVERIFY2(red > 0, "the reopened annotation is not drawn");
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
