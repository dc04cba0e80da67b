// Cropping a picture and the cover display in the real frame on an X display, driven by real
// pointer input (xdotool). A picture with a caption laid over its lower part is cropped from
// under the caption, saved with Ctrl+S, and a second run of this program opens the file and
// checks that only the picture changed and that its frame sits on the kept part. Then the
// view's "双页", "显示封面" and "封面模式" buttons lay the pages out as a book. Screenshots of
// each step and of the reopened page.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "GraphicsEditRectItem.h"
#include "filebytes.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "secondrun.h"
#include "ofdbuilder.h"
#include "pngbytes.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QScrollBar>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The second run is told where the first one left its file.
const char kFileVar[] = "FV_CROPCOVER_FILE";
const double kPxPerMm = 96 / 25.4;

// A4 pages. Page 1: a red picture (ID 11, 40..140 × 30..90 mm), a caption over its lower part
// drawn after it (ID 12) and a body line below (ID 13); pages 2 to 4 one line each.
QByteArray fixture()
{
    const QByteArray png = plainPng(Qt::red, 200, 120);
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addImage(10, png, QStringLiteral("PNG"));
    b.addPage(
        QStringLiteral("<ofd:ImageObject ID=\"11\" Boundary=\"40 30 100 60\" CTM=\"100 0 0 60 0 0\" ResourceID=\"10\"/>"
                       "<ofd:TextObject ID=\"12\" Boundary=\"35 80 120 8\" Font=\"1\" Size=\"5\">"
                       "<ofd:TextCode X=\"0\" Y=\"5\">图一 厂区平面示意</ofd:TextCode></ofd:TextObject>"
                       "<ofd:TextObject ID=\"13\" Boundary=\"30 120 150 8\" Font=\"1\" Size=\"5\">"
                       "<ofd:TextCode X=\"0\" Y=\"5\">正文第一行，不随图片移动。</ofd:TextCode></ofd:TextObject>"));
    for (int p = 2; p <= 4; ++p)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"30 30 150 8\" Font=\"1\" Size=\"5\">"
                                 "<ofd:TextCode X=\"0\" Y=\"5\">第%2页</ofd:TextCode></ofd:TextObject>")
                      .arg(p * 10 + 1)
                      .arg(p));
    return b.build();
}

QJsonArray toJson(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QRectF rectOf(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QRectF(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble());
}

bool near(const QRectF& a, const QRectF& b, double tolerance)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance
           && qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

QString text(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class TestCropCoverApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cropSaveAndReopen();
    void reopenedKeepsTheCrop();
    void coverButtons_data();
    void coverButtons();

private:
    QWidget* content(const QString& id) const;
    void clickButton(const QString& tab, const QString& id);
    FVDocViewScene* view() const { return m_window->getView(); }
    FVFixedDocEditScenePrivate* overlay() const
    {
        return static_cast<FVFixedDocViewScene*>(view())->editScene()->d_func();
    }
    // The global point of page-1 millimetres.
    QPoint global(const QPointF& mm) const;
    // The group of page 1 holding object `id`, -1 when none does.
    int groupOf(qint64 id) const;
    void open(const QString& path);
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
    bool m_coverOpen = false; // the rows of coverButtons go on in one window
};

void TestCropCoverApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("cropcover"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
}

void TestCropCoverApp::cleanupTestCase() { delete m_frame; }

QWidget* TestCropCoverApp::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

void TestCropCoverApp::clickButton(const QString& tab, const QString& id)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), tab, false);
    QWidget* b = content(id);
    QVERIFY2(b, qPrintable(id));
    QTRY_VERIFY2(b->isVisible() && b->isEnabled(), qPrintable(id));
    // A synced move onto the spot the pointer already rests on would wait for ever.
    QVERIFY(fvXdo({"mousemove", "0", "0"}));
    QVERIFY(fvXdoClick(b->mapToGlobal(b->rect().center())));
}

QPoint TestCropCoverApp::global(const QPointF& mm) const
{
    return view()->viewport()->mapToGlobal(view()->physicalPagePosToclientViewPos(1, mm * kPxPerMm).toPoint());
}

int TestCropCoverApp::groupOf(qint64 id) const
{
    const QList<fixdoc::PageObject> objects = m_window->getDoc()->engine()->pageObjects(1);
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i].id == id)
            return i;
    return -1;
}

void TestCropCoverApp::open(const QString& path)
{
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1400, 960), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->isRendering(), 30000);
    view()->gotoPage(1);
    QCoreApplication::processEvents();
}

void TestCropCoverApp::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!view()->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestCropCoverApp::cropSaveAndReopen()
{
    if (!qEnvironmentVariableIsEmpty(kFileVar))
        QSKIP("the second run only reopens");
    const QString path = m_tmp.filePath("crop.ofd");
    QVERIFY(fvWriteBytes(path, fixture()));
    open(path);
    const QList<fixdoc::PageObject> before = m_window->getDoc()->engine()->pageObjects(1);
    QCOMPARE(before.size(), 3);

    // 编辑文本, then a double click on the picture opens its tab.
    clickButton(QStringLiteral("编辑"), QStringLiteral("ribbon_edit_edittxt"));
    QTRY_COMPARE(view()->tool(), 35);
    const QPoint picture = global({90, 50});
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(picture.x()), QString::number(picture.y()), "click",
                   "--repeat", "2", "--delay", "80", "1"}));
    QTRY_VERIFY(m_window->ribbonBar()->page(QStringLiteral("ribbon_tab_imageedittab")));
    QCOMPARE(overlay()->m_editGroup, groupOf(11));
    shot("1-image-tab");

    // 裁剪, then a band from beside the picture, on its caption, to the upper left.
    clickButton(QStringLiteral("图片编辑"), QStringLiteral("ribbon_imageedit_clip"));
    QTRY_VERIFY(overlay()->frameOf(1, groupOf(11)) && overlay()->frameOf(1, groupOf(11))->isClip());
    const QPointF fromMm(150, 86), toMm(60, 40);
    const QPoint a = global(fromMm), b = global(toMm), mid = (a + b) / 2;
    QVERIFY(fvXdo({"mousemove",
                   "--sync",
                   QString::number(a.x()),
                   QString::number(a.y()),
                   "mousedown",
                   "1",
                   "sleep",
                   "0.1",
                   "mousemove",
                   "--sync",
                   QString::number(mid.x()),
                   QString::number(mid.y()),
                   "sleep",
                   "0.1",
                   "mousemove",
                   "--sync",
                   QString::number(b.x()),
                   QString::number(b.y()),
                   "sleep",
                   "0.1",
                   "mouseup",
                   "1"}));
    QTRY_VERIFY(m_window->getDocChanged());
    QTRY_VERIFY(overlay()->frameOf(1, groupOf(11)) && !overlay()->frameOf(1, groupOf(11))->isClip());
    const QList<fixdoc::PageObject> after = m_window->getDoc()->engine()->pageObjects(1);
    const QRectF band = QRectF(view()->clientViewPosTophysicalPagePos(1, view()->viewport()->mapFromGlobal(a)),
                               view()->clientViewPosTophysicalPagePos(1, view()->viewport()->mapFromGlobal(b)))
                            .normalized()
                            .intersected(before.value(groupOf(11)).boundary); // cut to the picture
    const QRectF cut = after.value(groupOf(11)).boundary;
    QVERIFY2(near(cut, band, 2), qPrintable(text(cut) + " for the band " + text(band)));
    // The handles sit on the kept part.
    const QRectF frame = overlay()->frameOf(1, groupOf(11))->rect();
    const QRectF shown(view()->physicalPagePosToclientViewPos(1, cut.topLeft()),
                       view()->physicalPagePosToclientViewPos(1, cut.bottomRight()));
    QVERIFY2(near(frame, shown, 1.5), qPrintable(text(frame) + " shown on " + text(shown)));
    shot("2-cropped");
    clickButton(QStringLiteral("图片编辑"), QStringLiteral("ribbon_imageedit_exit"));
    QTRY_COMPARE(view()->tool(), 0);

    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getDocChanged(), 10000);
    QJsonObject record{{"band", toJson(band)}};
    for (const fixdoc::PageObject& o : before)
        record.insert(QString::number(o.id), toJson(o.boundary));
    QVERIFY(fvWriteBytes(m_tmp.filePath("cropped.json"), QJsonDocument(record).toJson()));

    // The second run: this program again, on the saved file alone.
    QString failures;
    QVERIFY2(fvRunAgain("TestCropCoverApp", "reopenedKeepsTheCrop", {{kFileVar, path}, {"FV_SCREENSHOT_DIR", m_shots}},
                        &failures),
             qPrintable(failures));
}

void TestCropCoverApp::reopenedKeepsTheCrop()
{
    const QString path = qEnvironmentVariable(kFileVar);
    if (path.isEmpty())
        QSKIP("run by cropSaveAndReopen on the file it saved");
    const QJsonObject record =
        QJsonDocument::fromJson(fvReadBytes(QFileInfo(path).dir().filePath("cropped.json"))).object();
    open(path);
    const QList<fixdoc::PageObject> objects = m_window->getDoc()->engine()->pageObjects(1);
    QCOMPARE(objects.size(), 3);
    for (const fixdoc::PageObject& o : objects) {
        const QRectF was = rectOf(record.value(QString::number(o.id)));
        if (o.id == 11)
            QVERIFY2(near(o.boundary, rectOf(record["band"]), 2), qPrintable("picture at " + text(o.boundary)));
        else
            QVERIFY2(o.boundary == was, qPrintable(o.text() + " moved from " + text(was) + " to " + text(o.boundary)));
    }
    // What the page shows: red inside the kept part, white where the picture was cut away.
    const QRectF cut = objects.value(groupOf(11)).boundary;
    const QImage page = m_window->getDoc()->engine()->render(1, 1.0);
    QCOMPARE(QColor(page.pixel(cut.center().toPoint())), QColor(Qt::red));
    const QPointF gone = QPointF(45, 35) * kPxPerMm;
    QVERIFY(!cut.contains(gone));
    QCOMPARE(QColor(page.pixel(gone.toPoint())), QColor(Qt::white));
    // Under the editing tool the picture's frame is the kept part.
    clickButton(QStringLiteral("编辑"), QStringLiteral("ribbon_edit_edittxt"));
    QTRY_COMPARE(view()->tool(), 35);
    QTRY_VERIFY(overlay()->frameOf(1, groupOf(11)));
    const QRectF frame = overlay()->frameOf(1, groupOf(11))->rect();
    const QRectF shown(view()->physicalPagePosToclientViewPos(1, cut.topLeft()),
                       view()->physicalPagePosToclientViewPos(1, cut.bottomRight()));
    QVERIFY2(near(frame, shown, 1.5), qPrintable(text(frame) + " shown on " + text(shown)));
    // Hovered, it shows its handles there.
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(global(QPointF(90, 50)).x()),
                   QString::number(global(QPointF(90, 50)).y())}));
    QTRY_COMPARE(overlay()->frameOf(1, groupOf(11))->hitHandle(), int(GraphicsEditRectItem::Inside));
    shot("3-reopened");
}

void TestCropCoverApp::coverButtons_data()
{
    QTest::addColumn<QStringList>("clicks"); // ribbon buttons of the view tab, in order
    QTest::addColumn<bool>("coverAlone");    // page 1 alone on the right, then 2-3 side by side
    QTest::newRow("双页, 显示封面") << QStringList{"page_button_double", "page_button_cover"} << true;
    QTest::newRow("显示封面 off again") << QStringList{"page_button_cover"} << false;
    QTest::newRow("封面模式") << QStringList{"page_button_fm"} << true;
}

void TestCropCoverApp::coverButtons()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, coverAlone);
    if (!qEnvironmentVariableIsEmpty(kFileVar))
        QSKIP("the second run only reopens");
    if (!m_coverOpen) {
        m_coverOpen = true;
        const QString path = m_tmp.filePath("cover.ofd");
        QVERIFY(fvWriteBytes(path, fixture()));
        open(path);
    }
    for (const QString& id : clicks)
        clickButton(QStringLiteral("视图"), id);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->isRendering(), 30000);
    const QRect p1 = view()->getPageArea(1), p2 = view()->getPageArea(2), p3 = view()->getPageArea(3);
    const bool pairTwoThree = p2.top() == p3.top() && p2.right() < p3.left();
    const bool pairOneTwo = p1.top() == p2.top() && p1.right() < p2.left();
    QVERIFY2(pairTwoThree == coverAlone && pairOneTwo == !coverAlone,
             qPrintable(QStringLiteral("1 at %1,%2; 2 at %3,%4; 3 at %5,%6")
                            .arg(p1.left())
                            .arg(p1.top())
                            .arg(p2.left())
                            .arg(p2.top())
                            .arg(p3.left())
                            .arg(p3.top())));
    if (coverAlone) // where a right-hand page stands
        QCOMPARE(p1.left(), p3.left());
    // Fitted to the width, the row leaves nothing to scroll sideways.
    QCOMPARE(view()->horizontalScrollBar()->maximum(), 0);
    auto* cover = m_window->ribbonBar()->control(QStringLiteral("page_button_cover"));
    QVERIFY(cover->contentWidget()->isEnabled());
    shot(QStringLiteral("4-cover-%1").arg(QTest::currentDataTag()));
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestCropCoverApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cropcoverapp.moc"
