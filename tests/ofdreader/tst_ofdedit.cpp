// In-place editing in the OFD window: the overlay's frames, dragging them, the image tab, the
// object menu, the transparency dialog and refused pictures.
#include "FVDocManager.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVEditLog.h"
#include "FVEditPicture.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVRibbonBar.h"
#include "FVSetTransDialog.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "GraphicsEditRectItem.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"

#include <QBuffer>
#include <QComboBox>
#include <QGraphicsScene>
#include <QImage>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QWheelEvent>
#include <QGraphicsProxyWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>
#include <cmath>

using namespace ofdtest;

namespace {

QByteArray png(const QColor& c, int w = 8, int h = 8)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// A PNG whose header declares width × height but which carries no picture data.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray chunk("IHDR");
    char v[4];
    qToBigEndian(width, v);
    chunk.append(v, 4);
    qToBigEndian(height, v);
    chunk.append(v, 4);
    chunk.append("\x08\x02\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), v);
    out.append(v, 4).append(chunk);
    qToBigEndian(crc32(chunk), v);
    out.append(v, 4);
    // An empty data chunk: readers stop reading the header there.
    const QByteArray idat("IDAT");
    qToBigEndian(quint32(0), v);
    out.append(v, 4).append(idat);
    qToBigEndian(crc32(idat), v);
    out.append(v, 4);
    return out;
}

// Reads how many receivers a signal has.
struct SignalPeek : public QObject
{
    static int receiversOf(QObject* o, const char* signal) { return static_cast<SignalPeek*>(o)->receivers(signal); }
};

} // namespace

class TestOfdEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void overlayFollowsTool_data();
    void overlayFollowsTool();
    void displayedPagesEdges();
    void framesSkipEmptyGroupsButKeepIndex();
    void repeatedLoadKeepsOneConnection();
    void moveThreshold_data();
    void moveThreshold();
    void moveStaysOnPage();
    void cornerDragFollowsLargerAxis_data();
    void cornerDragFollowsLargerAxis();
    void resizeNeverBelowOneUnit();
    void rotationWritesWholeDegrees();
    void clipWritesDraggedRectangle_data();
    void clipWritesDraggedRectangle();
    void imageTabCommands();
    void clearRotation();
    void objectMenu_data();
    void objectMenu();
    void textGroupMenuOnlyDeletes();
    void transparencyKeptWhenUntouched();
    void transDialogValues_data();
    void transDialogValues();
    void cancelledReplaceKeepsTab();
    void badPicturesRefused_data();
    void badPicturesRefused();
    void doubleClickOpensImageTab();
    void editEndsWhenViewChanges_data();
    void editEndsWhenViewChanges();
    void addTextToolClickElsewhere();
    void tracesOffByDefault();

private:
    OfdChildFrame* openDoc(const QByteArray& bytes);
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_w->getView()); }
    FVFixedDocEditScene* overlay() const { return view()->editScene(); }
    FVFixedDocEditScenePrivate* dp() const { return overlay()->d_func(); }
    fixdoc::Document* engine() const { return m_w->getDoc()->engine(); }
    fixdoc::PageObject object(int page, int index) const { return engine()->pageObjects(page).value(index); }
    FVDocObjectManager_Ofd* om() const
    {
        return qobject_cast<FVDocObjectManager_Ofd*>(m_w->getDoc()->getObjectManager());
    }
    // The overlay point of page coordinates `u` on `page`.
    QPoint at(int page, const QPointF& u) const { return view()->physicalPagePosToclientViewPos(page, u).toPoint(); }
    void hover(const QPoint& p);
    void move(const QPoint& p, Qt::MouseButtons buttons);
    void drag(const QPoint& from, const QList<QPoint>& path);
    GraphicsEditRectItem* frame(int page, int group) const { return dp()->frameOf(page, group); }
    bool hasTab(const QString& id) const;
    QString writeFile(const QByteArray& bytes, const QString& name);
    // Opens the image group's edit through a double click on its frame.
    void openImageEdit(int group);
    void click(const QString& id);

    QTemporaryDir m_tmp;
    int m_fileNo = 0;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    OfdChildFrame* m_w = nullptr;
};

// Page 1: 0 a text with an empty boundary, 1 a picture, 2 a text, 3 a picture sharing 1's
// resource; page 2: one text. Pages 100 × 80 mm.
static QByteArray editFixture()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addImage(10, png(Qt::red), QStringLiteral("PNG"));
    b.addPage(QStringLiteral(
        "<ofd:TextObject ID=\"101\" Boundary=\"5 5 0 6\" Font=\"1\" Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\">空</ofd:TextCode></ofd:TextObject>"
        "<ofd:ImageObject ID=\"102\" Boundary=\"20 20 30 20\" CTM=\"30 0 0 20 0 0\" ResourceID=\"10\"/>"
        "<ofd:TextObject ID=\"103\" Boundary=\"10 50 60 8\" Font=\"1\" Size=\"5\"><ofd:FillColor Value=\"0 0 0\"/>"
        "<ofd:TextCode X=\"0\" Y=\"5\">第一行文字</ofd:TextCode></ofd:TextObject>"
        "<ofd:ImageObject ID=\"104\" Boundary=\"60 10 20 15\" CTM=\"20 0 0 15 0 0\" ResourceID=\"10\"/>"),
              QSizeF(100, 80));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"201\" Boundary=\"10 10 50 8\" Font=\"1\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\">第二页</ofd:TextCode></ofd:TextObject>"),
              QSizeF(100, 80));
    return b.build();
}

void TestOfdEdit::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdEdit::init()
{
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(true);
    QVariantMap settings = baseSettings();
    settings.remove(QStringLiteral("RibbonXml")); // the product's own ribbon, with the editing tabs
    FVMainWindow::setTestSettings(settings);
    m_mw = new FVMainWindow;
    m_mw->resize(1200, 900);
    m_mw->show();
    m_plugin = new FVOFDRead(m_mw);
    m_w = openDoc(editFixture());
    QVERIFY(m_w);
}

void TestOfdEdit::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    delete m_plugin;
    m_plugin = nullptr;
    delete m_mw;
    m_mw = nullptr;
    m_w = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
}

QString TestOfdEdit::writeFile(const QByteArray& bytes, const QString& name)
{
    const QString dir = m_tmp.filePath(QString::number(++m_fileNo));
    QDir().mkpath(dir);
    QFile f(dir + '/' + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return f.fileName();
}

OfdChildFrame* TestOfdEdit::openDoc(const QByteArray& bytes)
{
    OfdChildFrame* w = openOfdWindow(m_plugin, m_mw, writeFile(bytes, QStringLiteral("doc.ofd")));
    if (!w)
        return nullptr;
    w->resize(1000, 800);
    QCoreApplication::processEvents();
    w->getDoc()->changeDocStatus(false);
    return w;
}

void TestOfdEdit::hover(const QPoint& p) { move(p, Qt::NoButton); }

// A pointer move with its true screen position: the scene finds hovered items by it.
void TestOfdEdit::move(const QPoint& p, Qt::MouseButtons buttons)
{
    QWidget* vp = overlay()->viewport();
    QMouseEvent e(QEvent::MouseMove, p, p, vp->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &e);
}

void TestOfdEdit::drag(const QPoint& from, const QList<QPoint>& path)
{
    hover(from);
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& p : path) {
        move(p, Qt::LeftButton);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, path.isEmpty() ? from : path.last());
}

bool TestOfdEdit::hasTab(const QString& id) const
{
    FVRibbonBar* bar = m_w->ribbonBar();
    return bar && bar->page(id);
}

void TestOfdEdit::openImageEdit(int group)
{
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, group);
    QVERIFY(f);
    QTest::mouseDClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, f->rect().center().toPoint());
    QCOMPARE(dp()->m_editGroup, group);
}

void TestOfdEdit::click(const QString& id)
{
    QObject probe;
    probe.setObjectName(id);
    overlay()->onRibbonControlEvent(&probe, QStringLiteral("clicked()"), {});
}

// ---------------------------------------------------------------- overlay

void TestOfdEdit::overlayFollowsTool_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("frames");
    QTest::newRow("move") << 0 << false << false;
    QTest::newRow("object editing") << 35 << true << true;
    QTest::newRow("adding text") << 36 << true << true;
    QTest::newRow("select") << 3 << false << false;
}

void TestOfdEdit::overlayFollowsTool()
{
    QFETCH(int, tool);
    QFETCH(bool, shown);
    QFETCH(bool, frames);
    view()->setTool(35); // from an editing tool, so that leaving it must clear the frames
    view()->setTool(tool);
    QCOMPARE(overlay()->isVisible(), shown);
    QCOMPARE(!overlay()->scene()->items().isEmpty(), frames);
    QCOMPARE(overlay()->geometry(), view()->viewport()->geometry());
}

void TestOfdEdit::displayedPagesEdges()
{
    OfdChildFrame* w = openDoc(ofdBytes(6));
    QVERIFY(w);
    m_w = w;
    FVDocViewScene* v = view();
    QScrollBar* sb = v->verticalScrollBar();
    // Page 2 ends exactly at the scroll value: not shown; one pixel lower it is.
    sb->setValue(v->getPageArea(2).bottom());
    QList<int> pages = dp()->calculateDisplayPages();
    QVERIFY(!pages.contains(2) || v->curPageNo() == 2);
    QVERIFY(pages.contains(v->curPageNo()));
    sb->setValue(v->getPageArea(2).bottom() - 1);
    pages = dp()->calculateDisplayPages();
    QVERIFY(pages.contains(2));
    // A page whose top lies at scroll + height is not shown.
    const int next = pages.last() + 1;
    if (next <= 6) {
        QVERIFY(v->getPageArea(next).top() >= sb->value() + v->height());
        sb->setValue(v->getPageArea(next).top() - v->height() + 1);
        QVERIFY(dp()->calculateDisplayPages().contains(next));
    }
    pages = dp()->calculateDisplayPages();
    QList<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(pages, sorted);
}

void TestOfdEdit::framesSkipEmptyGroupsButKeepIndex()
{
    view()->setTool(35);
    const QList<QGraphicsRectItem*> frames = dp()->m_groupRects.value(1);
    QCOMPARE(frames.size(), 3); // the empty-boundary text has none
    QVERIFY(!frame(1, 0));
    QCOMPARE(frame(1, 1)->groupType(), 1);
    QCOMPARE(frame(1, 2)->groupType(), 0);
    // Moving the picture (the manager's group 1, the list's first frame) moves that object.
    const QRectF before = object(1, 1).boundary;
    const QPoint c = frame(1, 1)->rect().center().toPoint();
    drag(c, {c + QPoint(30, 0)});
    QVERIFY(object(1, 1).boundary.x() > before.x() + 1);
    QCOMPARE(object(1, 0).boundary, QRectF(object(1, 0).boundary)); // still the empty one
    QCOMPARE(object(1, 0).boundary.width(), 0.0);
    QVERIFY(m_w->getDoc()->isDocModifyed());
}

void TestOfdEdit::repeatedLoadKeepsOneConnection()
{
    view()->setTool(35);
    FVDocument* doc = m_w->getDoc();
    auto* loader = static_cast<QObject*>(m_w->dynamicCall(QStringLiteral("getUILoad"), {}).value<void*>());
    QVERIFY(loader);
    const int scale = SignalPeek::receiversOf(doc, SIGNAL(scaleChanged(float)));
    const int rotate = SignalPeek::receiversOf(doc, SIGNAL(rotateChanged(int)));
    const int control = SignalPeek::receiversOf(loader, SIGNAL(controlSignal(QObject*, QString, QList<void*>)));
    for (int i = 0; i < 3; ++i)
        overlay()->loadGroup();
    QCOMPARE(SignalPeek::receiversOf(doc, SIGNAL(scaleChanged(float))), scale);
    QCOMPARE(SignalPeek::receiversOf(doc, SIGNAL(rotateChanged(int))), rotate);
    QCOMPARE(SignalPeek::receiversOf(loader, SIGNAL(controlSignal(QObject*, QString, QList<void*>))), control);
    // A zoom rebuilds the frames at the new size; 35 → 36 leaves one frame per group.
    const double width = frame(1, 1)->rect().width();
    doc->setScale(doc->getScale() / 2);
    QCoreApplication::processEvents();
    QVERIFY2(std::abs(frame(1, 1)->rect().width() - width / 2) < 2,
             qPrintable(QStringLiteral("%1 -> %2 at %3").arg(width).arg(frame(1, 1)->rect().width()).arg(doc->getScale())));
    view()->setTool(36);
    int frames = 0;
    for (QGraphicsItem* item : overlay()->scene()->items())
        frames += dynamic_cast<GraphicsEditRectItem*>(item) != nullptr;
    int expected = 0;
    for (const auto& list : dp()->m_groupRects)
        expected += list.size();
    QCOMPARE(frames, expected);
    QCOMPARE(dp()->m_groupRects.value(1).size(), 3);
}

// ---------------------------------------------------------------- frame drags

void TestOfdEdit::moveThreshold_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<bool>("moves");
    QTest::newRow("9 px right") << QPoint(9, 0) << false;
    QTest::newRow("9 px both") << QPoint(9, -9) << false;
    QTest::newRow("10 px down") << QPoint(0, 10) << true;
    QTest::newRow("12 px right") << QPoint(12, 0) << true;
}

void TestOfdEdit::moveThreshold()
{
    QFETCH(QPoint, step);
    QFETCH(bool, moves);
    view()->setTool(35);
    const QRectF before = object(1, 1).boundary;
    const QPoint c = frame(1, 1)->rect().center().toPoint();
    // Through a point short of the threshold: the jump covers the whole distance from the press.
    drag(c, {c + step / 2, c + step});
    const QRectF after = object(1, 1).boundary;
    if (!moves) {
        QCOMPARE(after, before);
        QVERIFY(!m_w->getDoc()->isDocModifyed());
        return;
    }
    const QPointF expected = view()->clientViewPosTophysicalPagePos(1, c + step)
                             - view()->clientViewPosTophysicalPagePos(1, c);
    QVERIFY2(std::abs(after.x() - before.x() - expected.x()) < 0.6 && std::abs(after.y() - before.y() - expected.y()) < 0.6,
             qPrintable(QStringLiteral("moved by %1,%2").arg(after.x() - before.x()).arg(after.y() - before.y())));
    QVERIFY(std::abs(after.width() - before.width()) < 0.6);
}

void TestOfdEdit::moveStaysOnPage()
{
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, 1);
    const QPoint c = f->rect().center().toPoint();
    const QRect page = view()->getPageArea(1).translated(-view()->horizontalScrollBar()->value(),
                                                        -view()->verticalScrollBar()->value());
    hover(c);
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, c);
    QMouseEvent move(QEvent::MouseMove, c - QPoint(2000, 2000), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    // s5 pixels of the frame stay over the page's top-left corner.
    QCOMPARE(f->rect().right() - page.left(), double(FVUtil_scalePixel(5)) + (f->rect().width() - f->rect().width()));
    QVERIFY(std::abs(f->rect().x() + f->rect().width() - (page.left() + FVUtil_scalePixel(5))) < 1e-6);
    QVERIFY(std::abs(f->rect().y() + f->rect().height() - (page.top() + FVUtil_scalePixel(5))) < 1e-6);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, c - QPoint(2000, 2000));
    const QRectF b = object(1, 1).boundary;
    QVERIFY(b.right() > 0 && b.bottom() > 0);
}

void TestOfdEdit::cornerDragFollowsLargerAxis_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<bool>("yDrives");
    QTest::newRow("equal: y") << QPoint(20, 20) << true;
    QTest::newRow("x larger") << QPoint(30, 10) << false;
    QTest::newRow("y larger") << QPoint(10, 30) << true;
}

void TestOfdEdit::cornerDragFollowsLargerAxis()
{
    QFETCH(QPoint, step);
    QFETCH(bool, yDrives);
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, 1);
    const QRectF r = f->rect();
    const QPoint corner = QPointF(r.right(), r.bottom()).toPoint();
    hover(corner);
    QCOMPARE(f->hitHandle(), int(GraphicsEditRectItem::BottomRight));
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, corner);
    move(corner + step, Qt::LeftButton);
    const float a = float(r.width() / r.height());
    if (yDrives) {
        QVERIFY(std::abs(f->rect().height() - (r.height() + step.y())) < 1e-6);
        QVERIFY(std::abs(f->rect().width() - (r.width() + step.y() * a)) < 1e-3);
    } else {
        QVERIFY(std::abs(f->rect().width() - (r.width() + step.x())) < 1e-6);
        QVERIFY(std::abs(f->rect().height() - (r.height() + step.x() / a)) < 1e-3);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, corner + step);
    // The new boundary is the frame's size at the document's zoom.
    const double scale = m_w->getDoc()->getScale();
    const double want = (yDrives ? r.height() + step.y() : r.height() + step.x() / a) / scale;
    QVERIFY2(std::abs(object(1, 1).boundary.height() - want) < 1.0,
             qPrintable(QString::number(object(1, 1).boundary.height()) + " vs " + QString::number(want)));
}

void TestOfdEdit::resizeNeverBelowOneUnit()
{
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, 1);
    const QRectF r = f->rect();
    // The right edge dragged far past the left one.
    const QPoint edge = QPointF(r.right(), r.top() + std::trunc(r.height() / 2)).toPoint();
    hover(edge);
    QCOMPARE(f->hitHandle(), int(GraphicsEditRectItem::RightMiddle));
    drag(edge, {edge - QPoint(int(r.width()) - 1, 0), edge - QPoint(int(r.width()) + 40, 0)});
    const QRectF b = object(1, 1).boundary;
    QVERIFY2(b.width() >= 1.0 && b.height() >= 1.0, qPrintable(QString::number(b.width())));
}

void TestOfdEdit::rotationWritesWholeDegrees()
{
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, 1);
    const QRectF r = f->rect();
    const QPointF c = r.center();
    const QPoint handle = QPointF(r.x() + std::trunc(r.width() / 2), r.y()).toPoint();
    hover(handle);
    QCOMPARE(f->hitHandle(), int(GraphicsEditRectItem::RotateHandle));
    // From straight up, swept 37.4 degrees clockwise about the centre.
    const double rad = (270 + 37.4) * M_PI / 180, len = c.y() - handle.y();
    const QPoint to = (c + QPointF(std::cos(rad) * len * 3, std::sin(rad) * len * 3)).toPoint();
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, handle);
    move(to, Qt::LeftButton);
    QCOMPARE(f->rotation(), 37.0);
    QCOMPARE(QToolTip::text(), QStringLiteral("37°"));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
    const QVariant turned = om()->getObjectProperty(om()->getObject(1, 1), FVDocObjectManager_Ofd::Rotation);
    QVERIFY2(std::abs(turned.toDouble() - 37) < 0.01, qPrintable(turned.toString()));
}

void TestOfdEdit::clipWritesDraggedRectangle_data()
{
    QTest::addColumn<QPoint>("fromInset"); // from the frame's lower right, inwards
    QTest::addColumn<QPoint>("toInset");   // from its upper left, inwards; (-1, -1): the press point
    QTest::addColumn<double>("minSideMm"); // 0: no clip written
    QTest::newRow("lower right to upper left") << QPoint(5, 5) << QPoint(5, 5) << 10.0;
    QTest::newRow("under one unit") << QPoint(40, 40) << QPoint(-1, 0) << 0.26;
    QTest::newRow("click without band") << QPoint(40, 40) << QPoint(-1, -1) << 0.0;
}

void TestOfdEdit::clipWritesDraggedRectangle()
{
    QFETCH(QPoint, fromInset);
    QFETCH(QPoint, toInset);
    QFETCH(double, minSideMm);
    openImageEdit(1);
    click(QStringLiteral("ribbon_imageedit_clip"));
    GraphicsEditRectItem* f = frame(1, 1);
    QVERIFY(f->isClip());
    const QRectF r = f->rect();
    const QPoint from = (r.bottomRight() - QPointF(fromInset)).toPoint();
    QPoint to = (r.topLeft() + QPointF(toInset)).toPoint();
    if (toInset.x() < 0)
        to = from + QPoint(toInset.y() == 0 ? 1 : 0, 0);
    drag(from, {to});
    QVERIFY(!frame(1, 1)->isClip()); // the rebuilt frames are out of clip mode
    const QString page = QString::fromUtf8(engine()->partData(QStringLiteral("Doc_0/Pages/Page_0/Content.xml")));
    const QRegularExpression area(QStringLiteral("M ([\\d.]+) ([\\d.]+) L ([\\d.]+) [\\d.]+ L [\\d.]+ ([\\d.]+)"));
    const QRegularExpressionMatch m = area.match(page);
    if (minSideMm == 0) {
        QVERIFY2(!m.hasMatch(), qPrintable(page));
        return;
    }
    QVERIFY2(m.hasMatch(), qPrintable(page));
    const double w = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double h = m.captured(4).toDouble() - m.captured(2).toDouble();
    QVERIFY2(w >= minSideMm && h >= minSideMm, qPrintable(QStringLiteral("%1 × %2 mm").arg(w).arg(h)));
}

// ---------------------------------------------------------------- image tab and menu

void TestOfdEdit::imageTabCommands()
{
    openImageEdit(3);
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    auto rotation = [&] { return om()->getObjectProperty(om()->getObject(1, 3), FVDocObjectManager_Ofd::Rotation).toDouble(); };
    click(QStringLiteral("ribbon_imageedit_rotate"));
    click(QStringLiteral("ribbon_imageedit_rotate"));
    QVERIFY2(std::abs(std::abs(rotation()) - 180) < 0.01, qPrintable(QString::number(rotation())));
    const QTransform before = object(1, 3).ctm;
    click(QStringLiteral("ribbon_imageedit_invert"));
    QVERIFY(object(1, 3).ctm != before);
    // Exit takes the tabs off and puts the window on the move tool, which ends the edit.
    click(QStringLiteral("ribbon_imageedit_exit"));
    QVERIFY(!hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QCOMPARE(view()->tool(), 0);
    QVERIFY(!dp()->m_editProxy);
    QVERIFY(m_w->getDoc()->isDocModifyed());
}

void TestOfdEdit::clearRotation()
{
    view()->setTool(35);
    void* o = om()->getObject(1, 1);
    om()->setObjectProperty(o, FVDocObjectManager_Ofd::Rotation, 270);
    FVTestSeams::queueMenuAnswer(QStringLiteral("清除旋转"));
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 1)->rect().center().toPoint());
    const double r = om()->getObjectProperty(om()->getObject(1, 1), FVDocObjectManager_Ofd::Rotation).toDouble();
    QVERIFY2(std::abs(std::remainder(r, 360.0)) < 0.01, qPrintable(QString::number(r)));
}

void TestOfdEdit::objectMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("top") << QStringLiteral("置顶");
    QTest::newRow("bottom") << QStringLiteral("置底");
    QTest::newRow("flip") << QStringLiteral("翻转");
    QTest::newRow("turn") << QStringLiteral("顺时针旋转");
    QTest::newRow("delete") << QStringLiteral("删除");
}

void TestOfdEdit::objectMenu()
{
    QFETCH(QString, entry);
    view()->setTool(35);
    const QList<fixdoc::PageObject> before = engine()->pageObjects(1);
    FVTestSeams::queueMenuAnswer(entry);
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 3)->rect().center().toPoint());
    QCOMPARE(FVTestSeams::menus().last(),
             QStringLiteral("置顶|置底|翻转|透明度|顺时针旋转|清除旋转|删除|替换图片"));
    const QList<fixdoc::PageObject> after = engine()->pageObjects(1);
    if (entry == QStringLiteral("置顶")) {
        QCOMPARE(after.last().id, before[3].id);
    } else if (entry == QStringLiteral("置底")) {
        QCOMPARE(after.first().id, before[3].id);
    } else if (entry == QStringLiteral("删除")) {
        QCOMPARE(after.size(), before.size() - 1);
        QVERIFY(std::none_of(after.begin(), after.end(), [&](const fixdoc::PageObject& o) { return o.id == before[3].id; }));
    } else {
        QVERIFY(after[3].ctm != before[3].ctm);
        QCOMPARE(after[3].boundary, before[3].boundary);
    }
    // Each applied choice is a change of the document, with no edit open.
    QVERIFY(m_w->getDoc()->isDocModifyed());
    QCOMPARE(dp()->m_groupRects.value(1).size(), entry == QStringLiteral("删除") ? 2 : 3);
}

void TestOfdEdit::textGroupMenuOnlyDeletes()
{
    view()->setTool(35);
    FVTestSeams::queueMenuAnswer(QString()); // dismissed
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 2)->rect().center().toPoint());
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("删除"));
    QVERIFY(!m_w->getDoc()->isDocModifyed());
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 2)->rect().center().toPoint());
    QCOMPARE(engine()->pageObjects(1).size(), 3);
    QVERIFY(m_w->getDoc()->isDocModifyed());
}

void TestOfdEdit::transparencyKeptWhenUntouched()
{
    // 0.333 opacity: the ribbon and the menu both offer 67, and OK unchanged keeps the opacity.
    view()->setTool(35);
    void* o = om()->getObject(1, 1);
    om()->setObjectProperty(o, FVDocObjectManager_Ofd::Alpha, QVariant::fromValue<float>(0.333f));
    const int stored = object(1, 1).alpha;
    QList<int> shown;
    FVTestSeams::setDialogHook([&](FVDialog* dlg) {
        if (auto* s = dlg->findChild<QSlider*>())
            shown << s->value();
    });
    FVTestSeams::queueMenuAnswer(QStringLiteral("透明度"));
    FVTestSeams::queueDialogResult(1);
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 1)->rect().center().toPoint());
    QCOMPARE(object(1, 1).alpha, stored);
    openImageEdit(1);
    FVTestSeams::queueDialogResult(1);
    click(QStringLiteral("ribbon_imageedit_trans"));
    QCOMPARE(object(1, 1).alpha, stored);
    QCOMPARE(shown, QList<int>({67, 67}));
    // A choice made in the dialog is written.
    FVTestSeams::setDialogHook([&](FVDialog* dlg) { dlg->findChild<QComboBox*>()->setCurrentIndex(5); });
    FVTestSeams::queueDialogResult(1);
    click(QStringLiteral("ribbon_imageedit_trans"));
    QCOMPARE(object(1, 1).alpha, qRound(0.5 * 255));
}

void TestOfdEdit::transDialogValues_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("slider");  // -1: untouched
    QTest::addColumn<int>("combo");   // -1: untouched
    QTest::addColumn<float>("opacity");
    QTest::newRow("untouched 29") << 29 << -1 << -1 << 0.71f;
    QTest::newRow("slider to 37") << 29 << 37 << -1 << 0.7f;
    QTest::newRow("last item") << 29 << -1 << 10 << 0.0f;
    QTest::newRow("first item") << 29 << -1 << 0 << 1.0f;
}

void TestOfdEdit::transDialogValues()
{
    QFETCH(int, start);
    QFETCH(int, slider);
    QFETCH(int, combo);
    QFETCH(float, opacity);
    FVSetTransDialog dlg(nullptr, start);
    auto* s = dlg.findChild<QSlider*>();
    auto* c = dlg.findChild<QComboBox*>();
    QCOMPARE(s->value(), start);
    QCOMPARE(c->currentIndex(), start / 10);
    if (slider >= 0)
        s->setValue(slider);
    if (combo >= 0)
        c->setCurrentIndex(combo);
    QCOMPARE(dlg.getTrasValue(), opacity);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("透明度"));
}

void TestOfdEdit::cancelledReplaceKeepsTab()
{
    openImageEdit(1);
    const QList<fixdoc::PageObject> before = engine()->pageObjects(1);
    FVTestSeams::queueFileAnswer(QString());
    click(QStringLiteral("ribbon_imageedit_replace"));
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QCOMPARE(engine()->pageObjects(1)[1].resourceId, before[1].resourceId);
    QCOMPARE(FVTestSeams::filePickers().last().title, QStringLiteral("选择图片"));
    // A real picture replaces only this object's picture; the tab goes, the edit stays.
    FVTestSeams::queueFileAnswer(writeFile(png(Qt::blue, 6, 4), QStringLiteral("blue.png")));
    click(QStringLiteral("ribbon_imageedit_replace"));
    QVERIFY(!hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QVERIFY(dp()->m_editProxy);
    const QList<fixdoc::PageObject> after = engine()->pageObjects(1);
    QVERIFY(after[1].resourceId != before[1].resourceId);
    QCOMPARE(after[3].resourceId, before[3].resourceId);
}

void TestOfdEdit::badPicturesRefused_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    const QByteArray text("just some words, no picture");
    const QByteArray huge = pngHeaderOnly(20000, 20000);
    for (const char* road : {"tab", "menu", "place"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1: not a picture").arg(road))) << road << text << QStringLiteral("不是");
        QTest::newRow(qPrintable(QStringLiteral("%1: huge header").arg(road))) << road << huge << QStringLiteral("20000");
    }
}

void TestOfdEdit::badPicturesRefused()
{
    QFETCH(QString, road);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    const QString path = writeFile(bytes, QStringLiteral("bild.png"));
    const QList<fixdoc::PageObject> before = engine()->pageObjects(1);
    FVTestSeams::queueFileAnswer(path);
    if (road == QStringLiteral("tab")) {
        openImageEdit(1);
        click(QStringLiteral("ribbon_imageedit_replace"));
        QVERIFY(hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    } else if (road == QStringLiteral("menu")) {
        view()->setTool(35);
        FVTestSeams::queueMenuAnswer(QStringLiteral("替换图片"));
        QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 1)->rect().center().toPoint());
    } else {
        m_w->triggeredObject(36);
        QVERIFY(view()->tool() != 37);
    }
    const FVTestSeams::MessageBoxRecord box = FVTestSeams::lastMessageBox();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QVERIFY2(box.text.contains(QStringLiteral("bild.png")) && box.text.contains(why), qPrintable(box.text));
    const QList<fixdoc::PageObject> after = engine()->pageObjects(1);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].resourceId, before[i].resourceId);
    QVERIFY(!m_w->getDoc()->isDocModifyed());
}

void TestOfdEdit::doubleClickOpensImageTab()
{
    view()->setTool(35);
    QTest::mouseDClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, frame(1, 1)->rect().center().toPoint());
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QCOMPARE(dp()->m_editPage, 1);
    QCOMPARE(dp()->m_editGroup, 1);
    // A click on empty space ends the edit: the tab goes, the page counts as changed.
    QTest::mouseClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(!hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QVERIFY(!dp()->m_editProxy);
    QCOMPARE(dp()->m_editGroup, -1);
    // A group the document no longer has: no tab, no edit.
    dp()->createImageEdit(1, 99, QRectF(0, 0, 10, 10));
    QVERIFY(!hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QVERIFY(!dp()->m_editProxy);
}

void TestOfdEdit::editEndsWhenViewChanges_data()
{
    QTest::addColumn<QString>("change");
    for (const char* c : {"wheel", "scroll", "zoom", "resize", "tool", "empty click"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void TestOfdEdit::editEndsWhenViewChanges()
{
    QFETCH(QString, change);
    openImageEdit(1);
    QVERIFY(dp()->m_editProxy);
    m_w->getDoc()->changeDocStatus(false);
    FVDocViewScene* v = view();
    const int scroll = v->verticalScrollBar()->value();
    if (change == QLatin1String("wheel")) {
        QWheelEvent wheel(QPointF(50, 50), overlay()->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(overlay()->viewport(), &wheel);
        QVERIFY(v->verticalScrollBar()->value() > scroll); // the page view took the turn
    } else if (change == QLatin1String("scroll")) {
        v->verticalScrollBar()->setValue(scroll + 40);
    } else if (change == QLatin1String("zoom")) {
        m_w->getDoc()->setScale(m_w->getDoc()->getScale() * 0.8f);
    } else if (change == QLatin1String("resize")) {
        v->resize(v->width() - 50, v->height() - 30);
        QCOMPARE(overlay()->geometry(), v->viewport()->geometry());
    } else if (change == QLatin1String("tool")) {
        v->setTool(0);
        QVERIFY(!overlay()->isVisible());
    } else {
        QTest::mouseClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    }
    QVERIFY(!dp()->m_editProxy);
    QCOMPARE(dp()->m_editPage, 0);
    QVERIFY(!hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    // Ending an image edit counts as a change of the document.
    QVERIFY(m_w->getDoc()->isDocModifyed());
}

void TestOfdEdit::addTextToolClickElsewhere()
{
    // An editor open under the add-text tool: a click into it stays there, one elsewhere ends the
    // edit and puts the view on the object tool.
    view()->setTool(36);
    auto* proxy = overlay()->scene()->addWidget(new QTextEdit);
    proxy->setGeometry(QRectF(20, 20, 200, 60));
    dp()->m_editProxy = proxy;
    dp()->m_editPage = 1;
    dp()->m_editGroup = 2;
    QTest::mouseClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    QCOMPARE(dp()->m_editProxy, proxy);
    QCOMPARE(view()->tool(), 36);
    QTest::mouseClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
    QVERIFY(!dp()->m_editProxy);
    QCOMPARE(view()->tool(), 35);
    QVERIFY(overlay()->isVisible());
}

void TestOfdEdit::tracesOffByDefault()
{
    QVERIFY(!lcOfdEdit().isDebugEnabled());
    QVERIFY(lcOfdEdit().isWarningEnabled());
}

QTEST_MAIN(TestOfdEdit)
#include "tst_ofdedit.moc"
