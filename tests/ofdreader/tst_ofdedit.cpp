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
#include "FVRibbonControl.h"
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
#include "pngbytes.h"
#include "samples.h"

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

QByteArray png(const QColor& c, int w = 8, int h = 8) { return plainPng(c, w, h); }

// A PNG whose header declares width × height but which carries no picture data.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The chunk is built type first, so that the checksum below covers the type and the payload
    // but not the length field in front of them, as PNG requires.
    QByteArray chunk("IHDR");
    char v[4];
    qToBigEndian(width, v);
    chunk.append(v, 4);
    qToBigEndian(height, v);
    chunk.append(v, 4);
    // The length is passed explicitly because the bytes contain zeros; a plain C string append
    // would stop after the second byte.
    chunk.append("\x08\x02\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // 13 is the payload length alone: 4 bytes of width, 4 of height and the 5 fixed bytes. The
    // four letters of the chunk type are not counted.
    qToBigEndian(quint32(13), v);
    out.append(v, 4).append(chunk);
    qToBigEndian(pngCrc(chunk), v);
    out.append(v, 4);
    // An empty data chunk: readers stop reading the header there.
    const QByteArray idat("IDAT");
    // Length 0 followed by the type and its checksum makes a well-formed chunk without data. The
    // result has a readable size but no pixels, so a caller that refuses it for its size must have
    // judged it from the header.
    qToBigEndian(quint32(0), v);
    out.append(v, 4).append(idat);
    qToBigEndian(pngCrc(idat), v);
    out.append(v, 4);
    return out;
}

// Reads how many receivers a signal has.
struct SignalPeek : public QObject
{
    // QObject::receivers() is protected, so the call goes through a derived type. The signal must
    // be given in the form the SIGNAL() macro produces.
    static int receiversOf(QObject* o, const char* signal) { return static_cast<SignalPeek*>(o)->receivers(signal); }
};

} // namespace

// Drives the editing overlay with synthetic mouse events and checks the outcome in three places:
// the overlay's private state, the engine's page objects and, for some tests, the page XML or a
// rendered page. init() opens a fresh copy of the fixture before each data row, so rows do not see
// each other's edits. Menus, dialogs and file pickers are answered from queues in FVTestSeams that
// a test fills before the action that opens them, and cleanup() demands that those queues are
// empty again.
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
    void cropTouchesOnlyThePicture_data();
    void cropTouchesOnlyThePicture();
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
    void sampleRoundTrip();

private:
    OfdChildFrame* openDoc(const QByteArray& bytes);
    // The cast is unchecked, so m_w must be an open window before this or any helper built on it
    // is used. The view is fetched anew on each call and therefore follows m_w when a test opens
    // another document.
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_w->getView()); }
    FVFixedDocEditScene* overlay() const { return view()->editScene(); }
    // Reaches into the overlay's private part, which ties these tests to its member names:
    // m_groupRects, m_editProxy, m_editPage and m_editGroup.
    FVFixedDocEditScenePrivate* dp() const { return overlay()->d_func(); }
    fixdoc::Document* engine() const { return m_w->getDoc()->engine(); }
    // An index out of range gives a default-constructed object instead of a crash, so the
    // comparison made with it is what fails. Objects are copies: fetch them again after an edit to
    // see the new values.
    fixdoc::PageObject object(int page, int index) const { return engine()->pageObjects(page).value(index); }
    // Null when the document's manager is of another kind. Callers use the result without a check.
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
    // Clicks the ribbon button `id` of the shown tab as the user does.
    void clickRibbon(const QString& id);
    // The page-1 group whose rectangle holds `unit` (page units), -1 when none does.
    int groupAt(const QPointF& unit);
    // The position of an object in page 1's list, -1 when it is not there. The position changes
    // when objects are reordered or deleted while the id stays, so look it up again after such
    // edits.
    int indexOfId(qint64 id) const;
    // Right click on the page-1 group's frame, answering the object menu with `entry`.
    void menu(int group, const QString& entry);
    // Opens the text group in the editor as a double click does; the editor, null when none.
    QTextEdit* openText(int group);

    // Must stay declared before m_win, whose initialiser asks it for a path. Members are destroyed
    // in reverse order, so the window object also goes before the directory is removed.
    QTemporaryDir m_tmp;
    // Numbers the directories made by writeFile(), so that two files of the same name never
    // overwrite each other.
    int m_fileNo = 0;
    EditWindow m_win{m_tmp.filePath(QStringLiteral("docs"))};
    // The window under test, to which view(), overlay(), engine() and om() all refer. A test that
    // opens another document must assign it here before using those helpers.
    OfdChildFrame* m_w = nullptr;
};

// Page 1: 0 a text with an empty boundary, 1 a picture, 2 a text, 3 a picture sharing 1's
// resource; page 2: one text. Pages 100 × 80 mm.
static QByteArray editFixture()
{
    // Tests address these objects by position, and here the group index equals the object index,
    // so adding or reordering objects shifts the numbers used throughout. The text with zero width
    // comes first on purpose: frame list positions and group indices then differ by one, which
    // exposes code that mixes them up.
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
    // Each picture's matrix scales the unit square to the size of its boundary, 30 × 20 and 20 ×
    // 15, so the pictures fill their frames exactly.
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
    // The window environment has to be started before a document can be opened in it.
    m_win.start();
    m_w = openDoc(editFixture());
    // When this check fails, QtTest does not run the test function, so tests may rely on m_w being
    // set.
    QVERIFY(m_w);
}

void TestOfdEdit::cleanup()
{
    // An answer still queued means that the menu, dialog or picker a test prepared for was never
    // opened. Without these checks such a test could pass without having exercised anything.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    m_win.stop();
    m_w = nullptr;
}

QString TestOfdEdit::writeFile(const QByteArray& bytes, const QString& name)
{
    const QString dir = m_tmp.filePath(QString::number(++m_fileNo));
    QDir().mkpath(dir);
    QFile f(dir + '/' + name);
    // An open failure or a short write gives an empty name. On success the file is flushed and
    // closed when f leaves scope, before the caller can use the returned name.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return f.fileName();
}

OfdChildFrame* TestOfdEdit::openDoc(const QByteArray& bytes) { return m_win.open(bytes); }

void TestOfdEdit::hover(const QPoint& p) { move(p, Qt::NoButton); }

// A pointer move with its true screen position: the scene finds hovered items by it.
void TestOfdEdit::move(const QPoint& p, Qt::MouseButtons buttons)
{
    QWidget* vp = overlay()->viewport();
    QMouseEvent e(QEvent::MouseMove, p, p, vp->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    // sendEvent delivers synchronously, so the overlay has handled the move when this returns and
    // a test can check the frame at once.
    QCoreApplication::sendEvent(vp, &e);
}

void TestOfdEdit::drag(const QPoint& from, const QList<QPoint>& path)
{
    // The hover comes before the press because the pointer's move decides which handle of the
    // frame is hit; the resize and rotation tests read hitHandle() right after it.
    hover(from);
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& p : path) {
        move(p, Qt::LeftButton);
    }
    // The release happens at the last point of the path. With an empty path the whole call is a
    // press and release on one spot.
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, path.isEmpty() ? from : path.last());
}

bool TestOfdEdit::hasTab(const QString& id) const
{
    FVRibbonBar* bar = m_w->ribbonBar();
    // Also false when the window has no ribbon bar.
    return bar && bar->page(id);
}

void TestOfdEdit::openImageEdit(int group)
{
    // Frames exist only under an editing tool, so the tool has to be set before the frame is
    // looked up.
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, group);
    // A failed check returns from this helper only, not from the calling test. QtTest still
    // records the failure, but the caller's next lines run.
    QVERIFY(f);
    QTest::mouseDClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, f->rect().center().toPoint());
    QCOMPARE(dp()->m_editGroup, group);
}

void TestOfdEdit::click(const QString& id)
{
    // Calls the overlay's slot directly with a bare object that carries nothing but the id as its
    // object name, so the command must be recognised from that name. This needs no visible ribbon;
    // clickRibbon() covers the path from the real button.
    QObject probe;
    probe.setObjectName(id);
    overlay()->onRibbonControlEvent(&probe, QStringLiteral("clicked()"), {});
}

void TestOfdEdit::clickRibbon(const QString& id)
{
    auto* control = m_w->ribbonBar()->control(id);
    QVERIFY2(control && control->contentWidget(), qPrintable(id));
    // Waits with the event loop running, since a tab that was just added may not have its widgets
    // on screen yet. A click on a hidden widget would not reach the command.
    QTRY_VERIFY(control->contentWidget()->isVisible());
    QTest::mouseClick(control->contentWidget(), Qt::LeftButton);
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
    // Checks the frames in both directions: an editing tool must put items into the scene, and any
    // other tool must remove those left by tool 35.
    QCOMPARE(!overlay()->scene()->items().isEmpty(), frames);
    // The overlay has to cover the page view's viewport even while it is hidden, because its
    // coordinates are used as viewport coordinates.
    QCOMPARE(overlay()->geometry(), view()->viewport()->geometry());
}

void TestOfdEdit::displayedPagesEdges()
{
    OfdChildFrame* w = openDoc(ofdBytes(6));
    QVERIFY(w);
    // From here on view() and dp() refer to the six-page document instead of the fixture.
    m_w = w;
    FVDocViewScene* v = view();
    QScrollBar* sb = v->verticalScrollBar();
    // Page 2 ends exactly at the scroll value: not shown; one pixel lower it is.
    sb->setValue(v->getPageArea(2).bottom());
    QList<int> pages = dp()->calculateDisplayPages();
    // Page 2 may still be listed at this scroll position if it is the current page, because the
    // current page belongs to the list in any case, as the next check demands.
    QVERIFY(!pages.contains(2) || v->curPageNo() == 2);
    QVERIFY(pages.contains(v->curPageNo()));
    sb->setValue(v->getPageArea(2).bottom() - 1);
    pages = dp()->calculateDisplayPages();
    QVERIFY(pages.contains(2));
    // A page whose top lies at scroll + height is not shown.
    const int next = pages.last() + 1;
    // Nothing is left to test below when the list already reaches page 6, the last one.
    if (next <= 6) {
        QVERIFY(v->getPageArea(next).top() >= sb->value() + v->height());
        // Brings the first pixel row of the next page into view. With a page top at 900 and a
        // height of 600 the scroll value becomes 301, so rows 301 to 900 are visible and the page
        // must be listed.
        sb->setValue(v->getPageArea(next).top() - v->height() + 1);
        QVERIFY(dp()->calculateDisplayPages().contains(next));
    }
    pages = dp()->calculateDisplayPages();
    // Comparing with a sorted copy checks that the pages come in ascending order, whatever the
    // scroll position made the list contain.
    QList<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(pages, sorted);
}

void TestOfdEdit::framesSkipEmptyGroupsButKeepIndex()
{
    view()->setTool(35);
    const QList<QGraphicsRectItem*> frames = dp()->m_groupRects.value(1);
    // The page has four groups but only three frames, so a position in this list is not a group
    // index. frame() looks up by group index, which is why it returns null for group 0 and the
    // picture for group 1.
    QCOMPARE(frames.size(), 3); // the empty-boundary text has none
    QVERIFY(!frame(1, 0));
    QCOMPARE(frame(1, 1)->groupType(), 1);
    QCOMPARE(frame(1, 2)->groupType(), 0);
    // Moving the picture (the manager's group 1, the list's first frame) moves that object.
    const QRectF before = object(1, 1).boundary;
    const QPoint c = frame(1, 1)->rect().center().toPoint();
    drag(c, {c + QPoint(30, 0)});
    // 30 pixels lie well above the drag threshold, so the boundary must really have shifted. Were
    // the frame's list position taken for the group index, the empty text would have been moved in
    // place of the picture.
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
    // The counts are taken as a baseline and not compared with fixed numbers, because other parts
    // of the window may listen to the same signals.
    const int scale = SignalPeek::receiversOf(doc, SIGNAL(scaleChanged(float)));
    const int rotate = SignalPeek::receiversOf(doc, SIGNAL(rotateChanged(int)));
    const int control = SignalPeek::receiversOf(loader, SIGNAL(controlSignal(QObject*, QString, QList<void*>)));
    for (int i = 0; i < 3; ++i)
        overlay()->loadGroup();
    // Three more loads must leave each count as it was. A second connection would make one zoom,
    // rotation or ribbon click run its handler twice.
    QCOMPARE(SignalPeek::receiversOf(doc, SIGNAL(scaleChanged(float))), scale);
    QCOMPARE(SignalPeek::receiversOf(doc, SIGNAL(rotateChanged(int))), rotate);
    QCOMPARE(SignalPeek::receiversOf(loader, SIGNAL(controlSignal(QObject*, QString, QList<void*>))), control);
    // A zoom rebuilds the frames at the new size; 35 → 36 leaves one frame per group.
    const double width = frame(1, 1)->rect().width();
    doc->setScale(doc->getScale() / 2);
    QCoreApplication::processEvents();
    // Half the scale means half the frame width. The two pixels of tolerance absorb rounding of
    // the frame's edges.
    QVERIFY2(std::abs(frame(1, 1)->rect().width() - width / 2) < 2,
             qPrintable(QStringLiteral("%1 -> %2 at %3").arg(width).arg(frame(1, 1)->rect().width()).arg(doc->getScale())));
    view()->setTool(36);
    int frames = 0;
    // Counts the frames really present in the scene and compares them with the overlay's own
    // lists. A reload that emptied the lists but left the old items in the scene would show up as
    // a higher count.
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
    // The diagonal step is about 12.7 pixels long and still does not count as a drag. The
    // threshold of 10 is therefore held against each axis on its own, not against the distance.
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
        // A press with a small wobble must not mark the document as changed, or merely selecting
        // an object would lead to a prompt to save.
        QVERIFY(!m_w->getDoc()->isDocModifyed());
        return;
    }
    // The difference of two converted points cancels the page's offset and the scroll position,
    // leaving the step itself in page units. The tolerance of 0.6 allows for rounding to whole
    // units.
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
    // Page areas are in scrolled content coordinates, so the scroll values are subtracted to get
    // the page rectangle in the overlay's coordinates, where the frame lives.
    const QRect page = view()->getPageArea(1).translated(-view()->horizontalScrollBar()->value(),
                                                        -view()->verticalScrollBar()->value());
    hover(c);
    QWidget* vp = overlay()->viewport();
    // Pressed and moved by hand instead of through drag(), because the frame has to be examined
    // while the button is still down.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, c);
    QMouseEvent move(QEvent::MouseMove, c - QPoint(2000, 2000), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    // s5 pixels of the frame stay over the page's top-left corner.
    QCOMPARE(f->rect().right() - page.left(), double(FVUtil_scalePixel(5)) + (f->rect().width() - f->rect().width()));
    // The frame's right edge stops the scaled 5 pixels inside the page's left edge, however far
    // the pointer goes. With the page at 20 and a margin of 5 it stops at 25, so a strip stays
    // visible that can be grabbed again.
    QVERIFY(std::abs(f->rect().x() + f->rect().width() - (page.left() + FVUtil_scalePixel(5))) < 1e-6);
    QVERIFY(std::abs(f->rect().y() + f->rect().height() - (page.top() + FVUtil_scalePixel(5))) < 1e-6);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, c - QPoint(2000, 2000));
    // After the release the document is asked and not the frame, whose pointer must not be relied
    // on once the drop has been written.
    const QRectF b = object(1, 1).boundary;
    QVERIFY(b.right() > 0 && b.bottom() > 0);
}

void TestOfdEdit::cornerDragFollowsLargerAxis_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<bool>("yDrives");
    // On a tie the vertical step decides. The row fixes that choice, since both axes could claim
    // it.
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
    // Makes sure that the corner handle was hit; a press elsewhere in the frame would move the
    // picture and the size checks would fail for the wrong reason.
    QCOMPARE(f->hitHandle(), int(GraphicsEditRectItem::BottomRight));
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, corner);
    move(corner + step, Qt::LeftButton);
    // The picture is 30 × 20, so the ratio is about 1.5. A step of (30, 10) widens by 30 and
    // heightens by 30 / 1.5 = 20; a step of (10, 30) heightens by 30 and widens by 30 × 1.5 = 45.
    // The ratio is a float, hence the looser tolerance on the derived side.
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
    // Frame sizes are in screen pixels and boundaries in page units, so the expected height is
    // divided by the zoom.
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
    // The first point leaves the frame about one pixel wide, the second lies 40 pixels beyond its
    // left edge. The width must neither turn negative nor reach zero on the way.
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
    // The rotation handle sits in the middle of the top edge, straight above the centre about
    // which the frame turns.
    const QPoint handle = QPointF(r.x() + std::trunc(r.width() / 2), r.y()).toPoint();
    hover(handle);
    QCOMPARE(f->hitHandle(), int(GraphicsEditRectItem::RotateHandle));
    // From straight up, swept 37.4 degrees clockwise about the centre.
    const double rad = (270 + 37.4) * M_PI / 180, len = c.y() - handle.y();
    const QPoint to = (c + QPointF(std::cos(rad) * len * 3, std::sin(rad) * len * 3)).toPoint();
    QWidget* vp = overlay()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, handle);
    move(to, Qt::LeftButton);
    // Checked before the release: the frame already turns in whole degrees during the drag, 37.4
    // becoming 37, and the tooltip shows the same figure.
    QCOMPARE(f->rotation(), 37.0);
    QCOMPARE(QToolTip::text(), QStringLiteral("37°"));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
    // The document has to hold the value the frame showed, so the rotation is read back through
    // the object manager after the release.
    const QVariant turned = om()->getObjectProperty(om()->getObject(1, 1), FVDocObjectManager_Ofd::Rotation);
    QVERIFY2(std::abs(turned.toDouble() - 37) < 0.01, qPrintable(turned.toString()));
}

void TestOfdEdit::clipWritesDraggedRectangle_data()
{
    QTest::addColumn<QPoint>("fromInset"); // from the frame's lower right, inwards
    QTest::addColumn<QPoint>("toInset");   // from its upper left, inwards; (-1, -1): the press point
    QTest::addColumn<double>("minSideMm"); // 0: no clip written
    QTest::newRow("lower right to upper left") << QPoint(5, 5) << QPoint(5, 5) << 10.0;
    // This row makes a band one pixel wide and without height. The clip must still be at least one
    // page unit on each side: 25.4 / 96 is about 0.2646 mm, hence the bound of 0.26.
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
    // The drag runs from the lower right to the upper left, so the written rectangle must have
    // been put in order; otherwise the sides computed below would be negative.
    const QPoint from = (r.bottomRight() - QPointF(fromInset)).toPoint();
    QPoint to = (r.topLeft() + QPointF(toInset)).toPoint();
    if (toInset.x() < 0)
        to = from + QPoint(toInset.y() == 0 ? 1 : 0, 0);
    drag(from, {to});
    QVERIFY(!frame(1, 1)->isClip()); // the rebuilt frames are out of clip mode
    const QString page = QString::fromUtf8(engine()->partData(QStringLiteral("Doc_0/Pages/Page_0/Content.xml")));
    // Matches a path that starts at one corner and runs along the rectangle. The groups are the x
    // and y of the first point, the x of the second and the y of the third, so the width is group
    // 3 minus group 1 and the height is group 4 minus group 2. Minus signs do not match.
    const QRegularExpression area(QStringLiteral("M ([\\d.]+) ([\\d.]+) L ([\\d.]+) [\\d.]+ L [\\d.]+ ([\\d.]+)"));
    const QRegularExpressionMatch m = area.match(page);
    // A click without a band leaves the page content without any such path, although clip mode has
    // ended as well.
    if (minSideMm == 0) {
        QVERIFY2(!m.hasMatch(), qPrintable(page));
        return;
    }
    QVERIFY2(m.hasMatch(), qPrintable(page));
    const double w = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double h = m.captured(4).toDouble() - m.captured(2).toDouble();
    QVERIFY2(w >= minSideMm && h >= minSideMm, qPrintable(QStringLiteral("%1 × %2 mm").arg(w).arg(h)));
}

// A picture with a caption laid over its lower part (drawn after it), and a line below.
static QByteArray captionedPicture()
{
    // The caption spans 15 to 75 by 32 to 38 mm and so crosses the picture's lower part and sticks
    // out on both sides. Being drawn later it lies on top, which makes it the object a careless
    // hit test would pick.
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addImage(10, png(Qt::red, 40, 30), QStringLiteral("PNG"));
    b.addPage(
        QStringLiteral("<ofd:ImageObject ID=\"11\" Boundary=\"20 10 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"10\"/>"
                       "<ofd:TextObject ID=\"12\" Boundary=\"15 32 60 6\" Font=\"1\" Size=\"4\">"
                       "<ofd:TextCode X=\"0\" Y=\"4\">图一 说明文字</ofd:TextCode></ofd:TextObject>"
                       "<ofd:TextObject ID=\"13\" Boundary=\"15 60 60 6\" Font=\"1\" Size=\"4\">"
                       "<ofd:TextCode X=\"0\" Y=\"4\">正文</ofd:TextCode></ofd:TextObject>"),
        QSizeF(100, 80));
    return b.build();
}

void TestOfdEdit::cropTouchesOnlyThePicture_data()
{
    // The band's corners in page millimetres; the picture spans 20..60 × 10..40.
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("from the corner under the caption") << QPointF(55, 36) << QPointF(25, 14);
    QTest::newRow("on the picture alone") << QPointF(30, 14) << QPointF(50, 28);
    // The press lies at x = 70, outside the picture but on the caption. The band runs from 30 to
    // 70 mm and has to be cut at the picture's right edge, 60.
    QTest::newRow("from beside the picture, on the caption") << QPointF(70, 36) << QPointF(30, 14);
}

void TestOfdEdit::cropTouchesOnlyThePicture()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    m_w = openDoc(captionedPicture());
    QVERIFY(m_w);
    const QList<fixdoc::PageObject> before = engine()->pageObjects(1);
    QCOMPARE(before.size(), 3);
    // Converts millimetres to page units of 1/96 inch and then to an overlay point. (40, 20) mm
    // becomes about (151.2, 75.6) units.
    auto px = [&](const QPointF& mm) { return at(1, mm * (96 / 25.4)); };
    view()->setTool(35);
    // At y = 20 mm the point is above the caption, so the double click can only meet the picture.
    QTest::mouseDClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, px(QPointF(40, 20)));
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    QCOMPARE(dp()->m_editGroup, 0);
    clickRibbon(QStringLiteral("ribbon_imageedit_clip"));
    QVERIFY(frame(1, 0)->isClip());
    const QPoint a = px(from), b = px(to);
    drag(a, {(a + b) / 2, b});

    const QList<fixdoc::PageObject> after = engine()->pageObjects(1);
    QCOMPARE(after.size(), 3);
    // Starts at 1 to leave out the picture. The two texts must be exactly equal to what they were,
    // with no tolerance, since the crop has no business writing to them.
    for (int i = 1; i < 3; ++i)
        QVERIFY2(after[i].boundary == before[i].boundary && after[i].ctm == before[i].ctm,
                 qPrintable(QStringLiteral("%1 moved to %2,%3")
                                .arg(after[i].text())
                                .arg(after[i].boundary.x())
                                .arg(after[i].boundary.y())));
    // The picture now takes the band, drawn where it was; its frame and handles follow.
    const QRectF band =
        QRectF(view()->clientViewPosTophysicalPagePos(1, a), view()->clientViewPosTophysicalPagePos(1, b))
            .normalized()
            .intersected(before[0].boundary); // a band reaching past the picture is cut to it
    const QRectF cut = after[0].boundary;
    QVERIFY2(std::abs(cut.x() - band.x()) < 1.5 && std::abs(cut.y() - band.y()) < 1.5
                 && std::abs(cut.width() - band.width()) < 1.5 && std::abs(cut.height() - band.height()) < 1.5,
             qPrintable(QStringLiteral("%1,%2 %3×%4").arg(cut.x()).arg(cut.y()).arg(cut.width()).arg(cut.height())));
    // The frame is looked up again because ending the clip rebuilds the frames.
    const QRectF shown = frame(1, 0)->rect();
    const QRectF expected = QRectF(view()->physicalPagePosToclientViewPos(1, cut.topLeft()),
                                   view()->physicalPagePosToclientViewPos(1, cut.bottomRight()));
    QVERIFY2(
        std::abs(shown.left() - expected.left()) < 1.5 && std::abs(shown.bottom() - expected.bottom()) < 1.5,
        qPrintable(
            QStringLiteral("frame %1,%2 %3×%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    // What the page shows: red inside the band, white where the picture was cut away.
    const QImage page = engine()->render(1, 1.0);
    QCOMPARE(QColor(page.pixel(cut.center().toPoint())), QColor(Qt::red));
    // The point (22, 12) mm lies in the original picture but in none of the bands, which begin at
    // x = 25 and y = 14 at the earliest.
    const QPointF gone = QPointF(22, 12) * (96 / 25.4);
    QVERIFY(!cut.contains(gone));
    QCOMPARE(QColor(page.pixel(gone.toPoint())), QColor(Qt::white));
    // Widened from its right edge, the cut picture fills its new frame to the edge.
    const QRectF r = frame(1, 0)->rect();
    const QPoint edge = QPointF(r.right(), r.top() + std::trunc(r.height() / 2)).toPoint();
    hover(edge);
    QCOMPARE(frame(1, 0)->hitHandle(), int(GraphicsEditRectItem::RightMiddle));
    drag(edge, {edge + QPoint(20, 0), edge + QPoint(40, 0)});
    const QRectF wide = engine()->pageObjects(1).value(0).boundary;
    QVERIFY2(wide.width() > cut.width() + 10, qPrintable(QString::number(wide.width())));
    const QImage widened = engine()->render(1, 1.0);
    // Samples three units inside the new right edge. Had only the boundary grown while the picture
    // kept its size, the page's white would show there.
    QCOMPARE(QColor(widened.pixel(QPointF(wide.right() - 3, wide.center().y()).toPoint())), QColor(Qt::red));
}

// ---------------------------------------------------------------- image tab and menu

void TestOfdEdit::imageTabCommands()
{
    openImageEdit(3);
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_imageedittab")));
    // Fetches the object each time, because an edit may leave an earlier object pointer outdated.
    auto rotation = [&] { return om()->getObjectProperty(om()->getObject(1, 3), FVDocObjectManager_Ofd::Rotation).toDouble(); };
    click(QStringLiteral("ribbon_imageedit_rotate"));
    click(QStringLiteral("ribbon_imageedit_rotate"));
    // Two quarter turns may be reported as 180 or as -180, so only the amount is compared.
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
    // The answer has to be queued before the press: the menu opens and is answered while the press
    // is being handled.
    FVTestSeams::queueMenuAnswer(QStringLiteral("清除旋转"));
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, frame(1, 1)->rect().center().toPoint());
    const double r = om()->getObjectProperty(om()->getObject(1, 1), FVDocObjectManager_Ofd::Rotation).toDouble();
    // A cleared rotation may read as 0 or as a full turn. remainder() maps both 0 and 360 to 0.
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
    // The complete menu, in order and joined by bars, is compared for each row, so adding,
    // renaming or moving an entry needs a change here too.
    QCOMPARE(FVTestSeams::menus().last(),
             QStringLiteral("置顶|置底|翻转|透明度|顺时针旋转|清除旋转|删除|替换图片"));
    const QList<fixdoc::PageObject> after = engine()->pageObjects(1);
    if (entry == QStringLiteral("置顶")) {
        // Objects are drawn in list order, so the last one is on top and the first one at the
        // bottom.
        QCOMPARE(after.last().id, before[3].id);
    } else if (entry == QStringLiteral("置底")) {
        QCOMPARE(after.first().id, before[3].id);
    } else if (entry == QStringLiteral("删除")) {
        QCOMPARE(after.size(), before.size() - 1);
        QVERIFY(std::none_of(after.begin(), after.end(), [&](const fixdoc::PageObject& o) { return o.id == before[3].id; }));
    } else {
        // Flipping and turning change the matrix only. The boundary must stay, otherwise the
        // picture would jump from its place on the page.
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
    // An empty answer stands for closing the menu without a choice. The menu is still recorded, so
    // its entries can be checked, and the document must remain unchanged.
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
    // Why an untouched dialog must not write: 0.333 opacity is 85 of 255 when rounded and is
    // offered as 67 percent transparency. Writing that 67 back would mean 0.33, which rounds to
    // 84, so each OK could shift the value a little.
    const int stored = object(1, 1).alpha;
    QList<int> shown;
    // The hook sees each dialog before its queued result is applied, and so collects the starting
    // slider value of both roads.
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
    // Two entries prove that both dialogs really opened; equal values prove that menu and ribbon
    // convert the opacity alike.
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
    // The dialog takes transparency in percent and returns opacity. Untouched it keeps the exact
    // start value, 1 - 0.29 = 0.71, although the list can only show the entry 29 / 10 = 2.
    QTest::newRow("untouched 29") << 29 << -1 << -1 << 0.71f;
    // A moved slider settles on a step of ten: 37 falls to 30 percent, which gives an opacity of
    // 0.7 and not 0.63.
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
    // An empty path stands for a cancelled file picker. Neither the picture nor the open tab may
    // change then.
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
    // Objects 1 and 3 share one resource. Replacing must give object 1 a resource of its own,
    // because overwriting the shared one would change the other picture as well.
    QVERIFY(after[1].resourceId != before[1].resourceId);
    QCOMPARE(after[3].resourceId, before[3].resourceId);
}

void TestOfdEdit::badPicturesRefused_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    const QByteArray text("just some words, no picture");
    // The header announces 400 million pixels in a file of a few dozen bytes. The refusal has to
    // come from the declared size, before memory for the picture is requested.
    const QByteArray huge = pngHeaderOnly(20000, 20000);
    // The same two bad files go through each way a picture can enter the document: the ribbon's
    // replace command, the object menu and placing a new picture.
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
    // Queued before the roads part, since each of them opens the file picker exactly once.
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
        // After a refused file the view must not be left on tool 37, with no picture to go with
        // it.
        QVERIFY(view()->tool() != 37);
    }
    const FVTestSeams::MessageBoxRecord box = FVTestSeams::lastMessageBox();
    QCOMPARE(box.title, QStringLiteral("提示"));
    // The message has to name the file and the reason: for the text file that it is no picture,
    // for the huge one its declared size.
    QVERIFY2(box.text.contains(QStringLiteral("bild.png")) && box.text.contains(why), qPrintable(box.text));
    const QList<fixdoc::PageObject> after = engine()->pageObjects(1);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].resourceId, before[i].resourceId);
    // Holds for the tab road too, where an image edit is still open at this point: opening the
    // edit alone is not a change.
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
    // Clears the changed flag after the edit was opened, so that the final check can only be
    // satisfied by what ends the edit.
    m_w->getDoc()->changeDocStatus(false);
    FVDocViewScene* v = view();
    const int scroll = v->verticalScrollBar()->value();
    if (change == QLatin1String("wheel")) {
        // An angle delta of -120 is one wheel notch downwards. The event goes to the overlay,
        // which covers the page view and has to pass the turn on to it.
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
    // The proxy, the page number and the tab must go together whichever way the edit ends; a
    // leftover of one would make the next edit start from a false state.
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
    // Builds the open-editor state by hand, without a text being loaded: the scene takes ownership
    // of the widget, and the three private members tell the overlay that an edit is running on
    // group 2.
    auto* proxy = overlay()->scene()->addWidget(new QTextEdit);
    proxy->setGeometry(QRectF(20, 20, 200, 60));
    dp()->m_editProxy = proxy;
    dp()->m_editPage = 1;
    dp()->m_editGroup = 2;
    // (60, 40) lies inside the editor's area of 20 to 220 by 20 to 80, and (400, 400) lies well
    // outside it.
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
    // Debug output of this logging category is off unless switched on, while warnings still get
    // through.
    QVERIFY(!lcOfdEdit().isDebugEnabled());
    QVERIFY(lcOfdEdit().isWarningEnabled());
}

// ---------------------------------------------------------------- round trip on a real document

int TestOfdEdit::groupAt(const QPointF& unit)
{
    const QList<FVDocObjectManager_Ofd::GroupInfo> groups = om()->getGroups(1);
    // Groups may overlap or lie inside one another, so the smallest one holding the point wins; of
    // two equal areas the first is kept. The result is an index into getGroups(), the same one
    // frame() and the edit calls expect.
    int best = -1;
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].rect.contains(unit)
            && (best < 0 || groups[i].rect.width() * groups[i].rect.height()
                                < groups[best].rect.width() * groups[best].rect.height()))
            best = i;
    return best;
}

int TestOfdEdit::indexOfId(qint64 id) const
{
    const QList<fixdoc::PageObject> objs = engine()->pageObjects(1);
    for (int i = 0; i < objs.size(); ++i)
        if (objs[i].id == id)
            return i;
    return -1;
}

void TestOfdEdit::menu(int group, const QString& entry)
{
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, group);
    QVERIFY2(f, qPrintable(QStringLiteral("no frame for group %1").arg(group)));
    FVTestSeams::queueMenuAnswer(entry);
    QTest::mousePress(overlay()->viewport(), Qt::RightButton, Qt::NoModifier, f->rect().center().toPoint());
}

QTextEdit* TestOfdEdit::openText(int group)
{
    // Opens the editor through the overlay's own function at a point two pixels inside the frame's
    // corner. The returned editor belongs to the running edit and must not be used after
    // endEdit().
    view()->setTool(35);
    GraphicsEditRectItem* f = frame(1, group);
    if (!f)
        return nullptr;
    dp()->openTextAt(f, 1, group, f->rect().topLeft().toPoint() + QPoint(2, 2));
    return dp()->textEditor();
}

namespace {

bool near(const QRectF& a, const QRectF& b, double eps = 0.01)
{
    // Compares position and size separately, so a shift cannot be offset by a change in size.
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps
           && std::abs(a.height() - b.height()) < eps;
}

bool near(const QTransform& a, const QTransform& b)
{
    return std::abs(a.m11() - b.m11()) < 1e-3 && std::abs(a.m12() - b.m12()) < 1e-3 && std::abs(a.m21() - b.m21()) < 1e-3
           && std::abs(a.m22() - b.m22()) < 1e-3 && std::abs(a.dx() - b.dx()) < 1e-3 && std::abs(a.dy() - b.dy()) < 1e-3;
}

// The written element of object `id` in a page's content.
QString elementOf(const QString& content, qint64 id)
{
    const int from = content.indexOf(QStringLiteral("ID=\"%1\"").arg(id));
    if (from < 0)
        return QString();
    // Goes back from the id attribute to the opening bracket of its tag. The end is the closing
    // image tag, or the tag's own end when it has no children, which is the case if \"/>\" comes
    // before the next opening bracket. The returned text leaves out the closing mark itself.
    const int open = content.lastIndexOf(QLatin1Char('<'), from);
    int end = content.indexOf(QStringLiteral("</ofd:ImageObject>"), from);
    const int selfClosed = content.indexOf(QStringLiteral("/>"), from);
    const int next = content.indexOf(QLatin1Char('<'), from);
    if (selfClosed >= 0 && selfClosed < next)
        end = selfClosed;
    return end < 0 ? QString() : content.mid(open, end - open);
}

// Pixels of `img` inside `r` (pixels) whose red exceeds green and blue by `margin`, and whose blue
// exceeds red and green by it.
QPair<int, int> redAndBlue(const QImage& img, const QRect& r, int margin)
{
    int red = 0, blue = 0;
    // Cutting the area to the image keeps img.pixel() within range.
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) {
            const QColor c(img.pixel(x, y));
            // Each comparison adds 0 or 1. The colour (220, 20, 20) leads by 200 and counts as red
            // with a margin of 60, while white and grey lead by 0 and count as neither.
            red += c.red() - qMax(c.green(), c.blue()) > margin;
            blue += c.blue() - qMax(c.red(), c.green()) > margin;
        }
    return {red, blue};
}

} // namespace

// Text and pictures of a real document edited through the overlay's own calls, saved and read
// back by a fresh engine.
void TestOfdEdit::sampleRoundTrip()
{
    FV_REQUIRE_SAMPLES();
    // Works on a copy in the temporary directory, because the test saves to the file it opened.
    const QString path = fvCopySample(QStringLiteral("ofd/layout__AddWatermarkAnnot.ofd"),
                                      m_tmp.filePath(QStringLiteral("sample-edit.ofd")));
    QVERIFY(!path.isEmpty());
    m_w = m_win.openPath(path);
    QVERIFY(m_w);
    // Both pages are recorded before any edit; the last part of the test compares what was not
    // edited with these lists.
    const QList<fixdoc::PageObject> original1 = engine()->pageObjects(1), original2 = engine()->pageObjects(2);
    QVERIFY(original1.size() > 3 && original1[0].kind == fixdoc::PageObjectKind::Text);

    struct Line {
        QString text;
        double pt;      // 0: left as it was
        bool bold;
        QColor colour;  // invalid: not checked
        QPointF shown;  // first character in the editor, page units
    };
    QList<Line> lines;
    QSet<qint64> edited; // objects of the groups the editor rewrote
    auto shownAt = [&](QTextEdit* e, int position) {
        QTextCursor at(e->document());
        at.setPosition(position);
        // Goes from the cursor rectangle in the editor's viewport to the editor, then to the
        // overlay by adding the proxy's position, and finally to page units. It reads m_editProxy,
        // so it may only be called while the editor is open.
        const QPointF overlayPos = QPointF(e->viewport()->mapTo(e, e->cursorRect(at).topLeft())) + dp()->m_editProxy->pos();
        return view()->clientViewPosTophysicalPagePos(1, overlayPos);
    };
    auto markEdited = [&](int group) {
        // Collects the ids of the objects whose centre lies in the group's rectangle. This must
        // happen before the edit, because rewriting a group may move or renumber its objects.
        const QRectF r = om()->getGroups(1).value(group).rect;
        for (const fixdoc::PageObject& o : engine()->pageObjects(1))
            if (r.contains(o.boundary.center()))
                edited << o.id;
    };
    struct TextEdit {
        double zoom;
        int object;    // original object whose group is edited
        QString added; // typed at the end, on a new line when `newLine`
        bool newLine;
        double pt;
        bool bold;
        QColor colour;
    };
    const TextEdit textEdits[] = {
        {1.0, 0, QStringLiteral("Plan B 改"), true, 14, true, QColor(200, 0, 0)},
        {2.0, 1, QStringLiteral("Lu Xun"), false, 11, false, QColor(0, 0, 200)},
    };
    for (const TextEdit& t : textEdits) {
        view()->changeZoomMode(4); // a free zoom: fit-width would take the window's
        m_w->getDoc()->setScale(float(t.zoom));
        QCoreApplication::processEvents();
        QCOMPARE(m_w->getDoc()->getScale(), float(t.zoom));
        const int group = groupAt(original1[t.object].boundary.center());
        QVERIFY(group >= 0);
        markEdited(group);
        QTextEdit* e = openText(group);
        QVERIFY(e);
        // Paragraph separators are turned into line breaks first, so that the first entry is the
        // first line whichever of the two the editor uses.
        const QStringList before = e->toPlainText().split(QChar(0x2029)).join('\n').split('\n');
        QTextCursor c = e->textCursor();
        c.movePosition(QTextCursor::End);
        // The first line as it stands keeps its size and weight.
        lines << Line{before.first(), original1[t.object].fontSize * 72 / 25.4, false, QColor(), shownAt(e, 0)};
        QTextCharFormat f = c.charFormat();
        f.setForeground(t.colour);
        f.setFontWeight(t.bold ? QFont::Bold : QFont::Normal);
        // The editor shows text at the zoomed size, so 11 points at zoom 2 are set as 22 and have
        // to come back as 11.
        f.setFontPointSize(t.pt * t.zoom);
        if (t.newLine)
            c.insertBlock();
        // Taken after the new block was inserted, so it marks the first added character and not
        // the end of the line before.
        const int start = c.position();
        c.insertText(t.added, f);
        e->setTextCursor(c);
        // Lets the editor finish its layout before the position of the new text is measured.
        QCoreApplication::processEvents();
        lines << Line{t.added, t.pt, t.bold, t.colour, shownAt(e, start)};
        // Ending the edit writes the text into the page and removes the editor, so positions had
        // to be recorded before.
        overlay()->endEdit(0);
        QVERIFY(!dp()->m_editProxy);
    }
    // Back at 100 %, a new text with the add-text tool, typed at the editor's 9 points.
    m_w->getDoc()->setScale(1.0f);
    QCoreApplication::processEvents();
    view()->setTool(36);
    dp()->createNewTextEdit(1, at(1, QPointF(300, 40)));
    QTextEdit* e = dp()->textEditor();
    QVERIFY(e);
    QTest::keyClicks(e, QStringLiteral("Memo"));
    e->insertPlainText(QStringLiteral(" 备注"));
    lines << Line{QStringLiteral("Memo 备注"), 9, false, QColor(), shownAt(e, 0)};
    overlay()->endEdit(0);

    // Pictures in the right margin: p1 shares p0's picture.
    const QString red = writeFile(png(QColor(220, 20, 20), 40, 30), QStringLiteral("red.png"));
    const QString blue = writeFile(png(QColor(20, 20, 220), 40, 30), QStringLiteral("blue.png"));
    const QString green = writeFile(png(QColor(20, 200, 20), 40, 30), QStringLiteral("green.png"));
    auto place = [&](const QString& file, const QPointF& pos) -> qint64 {
        // A new picture is appended to the page, so its id is that of the last object. 0 reports a
        // failure and is caught by the check that follows the four placements.
        return om()->addImageObject(1, pos, file) ? engine()->pageObjects(1).last().id : 0;
    };
    const qint64 p0 = place(red, QPointF(680, 100));
    fixdoc::PageObject partner = engine()->pageObjects(1).value(indexOfId(p0));
    // The copy gives up p0's id and receives its own from addPageObject(). It keeps the resource
    // id, which is what makes the two pictures partners.
    partner.id = 0;
    partner.boundary.moveTo(740, 100);
    const qint64 p1 = engine()->addPageObject(1, partner);
    const qint64 p2 = place(green, QPointF(680, 220));
    const qint64 p3 = place(green, QPointF(740, 220));
    QVERIFY(p0 && p1 && p2 && p3);
    const QList<fixdoc::PageObject> placed = engine()->pageObjects(1);
    const fixdoc::PageObject placed0 = placed.value(indexOfId(p0)), placed1 = placed.value(indexOfId(p1));
    // The pictures were added behind the overlay's back. Leaving the editing tool and returning to
    // it rebuilds the frames, which the drags below need.
    view()->setTool(0);
    view()->setTool(35);
    // Looks the group up by id on each use, since moves, deletions and reordering can change both
    // object positions and group indices.
    auto groupOf = [&](qint64 id) { return groupAt(engine()->pageObjects(1).value(indexOfId(id)).boundary.center()); };

    // p0: moved down, narrowed from its right edge, turned from the tab, its picture replaced.
    QPoint c = frame(1, groupOf(p0))->rect().center().toPoint();
    const QPointF moveBy = view()->clientViewPosTophysicalPagePos(1, c + QPoint(0, 30)) - view()->clientViewPosTophysicalPagePos(1, c);
    drag(c, {c + QPoint(0, 15), c + QPoint(0, 30)});
    QRectF r = frame(1, groupOf(p0))->rect();
    const QPoint edge = QPointF(r.right(), r.top() + std::trunc(r.height() / 2)).toPoint();
    hover(edge);
    QCOMPARE(frame(1, groupOf(p0))->hitHandle(), int(GraphicsEditRectItem::RightMiddle));
    drag(edge, {edge - QPoint(6, 0), edge - QPoint(12, 0)});
    const QRectF resized = object(1, indexOfId(p0)).boundary;
    // Only the vertical centre is compared: narrowing from the right edge shifts the horizontal
    // centre but leaves this one where the move put it.
    QVERIFY2(std::abs(resized.center().y() - placed0.boundary.center().y() - moveBy.y()) < 1.0,
             qPrintable(QString::number(resized.y())));
    QVERIFY2(resized.width() < placed0.boundary.width() - 1, qPrintable(QString::number(resized.width())));
    openImageEdit(groupOf(p0));
    click(QStringLiteral("ribbon_imageedit_rotate"));
    FVTestSeams::queueFileAnswer(blue);
    click(QStringLiteral("ribbon_imageedit_replace"));
    overlay()->endEdit(0);
    // p1: clipped from lower right to upper left, flipped, faded to half.
    openImageEdit(groupOf(p1));
    click(QStringLiteral("ribbon_imageedit_clip"));
    r = frame(1, groupOf(p1))->rect();
    drag((r.bottomRight() - QPointF(8, 8)).toPoint(), {(r.topLeft() + QPointF(8, 8)).toPoint()});
    overlay()->endEdit(0);
    menu(groupOf(p1), QStringLiteral("翻转"));
    FVTestSeams::setDialogHook([](FVDialog* dlg) { dlg->findChild<QComboBox*>()->setCurrentIndex(5); });
    FVTestSeams::queueDialogResult(1);
    menu(groupOf(p1), QStringLiteral("透明度"));
    // Removes the hook so that no later dialog has its choice changed.
    FVTestSeams::setDialogHook(nullptr);
    // p2 to the bottom of the page, p3 deleted.
    menu(groupOf(p2), QStringLiteral("置底"));
    menu(groupOf(p3), QStringLiteral("删除"));
    QVERIFY(m_w->getDoc()->isDocModifyed());

    // The state before saving is the reference for what the fresh engine reads back, so it has to
    // be taken after the last edit.
    const QList<fixdoc::PageObject> written = engine()->pageObjects(1);
    const QString content = QStringLiteral("Doc_0/Pages/Page_0/Content.xml");
    const QString clip1 = elementOf(QString::fromUtf8(engine()->partData(content)), p1);
    QVERIFY2(clip1.contains(QStringLiteral("Clip")), qPrintable(clip1));
    QVERIFY(m_w->getDoc()->save());

    auto back = fixdoc::Document::open(path);
    QVERIFY(back);
    const QList<fixdoc::PageObject> objs = back->pageObjects(1);
    auto find = [&](qint64 id) {
        for (const fixdoc::PageObject& o : objs)
            if (o.id == id)
                return o;
        // A default object, whose id is 0, stands for not found. The check for the deleted picture
        // relies on that.
        return fixdoc::PageObject();
    };
    const QList<fixdoc::TextChar> chars = back->pageText(1);
    for (const Line& l : lines) {
        fixdoc::PageObject o;
        for (const fixdoc::PageObject& x : objs)
            if (x.text() == l.text)
                o = x;
        QVERIFY2(o.id, qPrintable(QStringLiteral("\"%1\" not read back").arg(l.text)));
        QVERIFY2(std::abs(o.fontSize * 72 / 25.4 - l.pt) < 0.05, qPrintable(l.text + ": " + QString::number(o.fontSize)));
        QCOMPARE(o.bold, l.bold);
        if (l.colour.isValid())
            QCOMPARE(o.fillColor, l.colour);
        QRectF first;
        // The first character that belongs to the object gives the place where its text begins on
        // the page.
        for (const fixdoc::TextChar& ch : chars)
            if (ch.objectId == o.id) {
                first = ch.rect;
                break;
            }
        // One page unit of tolerance between where the editor showed the first character and where
        // the saved page has it: text must not jump when an edit ends.
        QVERIFY2(std::abs(first.x() - l.shown.x()) <= 1.0 && std::abs(first.y() - l.shown.y()) <= 1.0,
                 qPrintable(QStringLiteral("%1: %2,%3 vs %4,%5").arg(l.text).arg(first.x()).arg(first.y())
                                .arg(l.shown.x()).arg(l.shown.y())));
    }
    // Pictures as written: boundary, turn, opacity, clip, order.
    for (qint64 id : {p0, p1, p2}) {
        const fixdoc::PageObject w = written.value(indexOfId(id)), o = find(id);
        QVERIFY2(o.id == id, qPrintable(QString::number(id)));
        QVERIFY2(near(o.boundary, w.boundary), qPrintable(QString::number(id)));
        QVERIFY(near(o.ctm, w.ctm));
        QCOMPARE(o.alpha, w.alpha);
    }
    const fixdoc::PageObject b0 = find(p0), b1 = find(p1);
    // The angle of the matrix's first row is the rotation, whatever the scale: both entries carry
    // the same width factor, which cancels in atan2. One click on the turn command gives 90
    // degrees.
    QVERIFY2(std::abs(std::atan2(b0.ctm.m12(), b0.ctm.m11()) * 180 / M_PI - 90) < 0.01, "turned a quarter");
    QVERIFY(b0.resourceId != b1.resourceId);
    QCOMPARE(b1.resourceId, placed1.resourceId);
    QVERIFY(!near(b1.ctm, placed1.ctm)); // flipped
    QCOMPARE(b1.alpha, qRound(0.5 * 255));
    QCOMPARE(objs.first().id, p2);
    QCOMPARE(find(p3).id, qint64(0));
    // The clip is compared as written text, so saving must not alter the element in any way.
    QCOMPARE(elementOf(QString::fromUtf8(back->partData(content)), p1), clip1);
    // The replaced picture draws blue, its former partner still red.
    const QImage page = back->render(1, 1.0);
    // Two units are taken off each side to keep blended edge pixels out of the count.
    const QPair<int, int> in0 = redAndBlue(page, b0.boundary.toRect().adjusted(2, 2, -2, -2), 60);
    const QPair<int, int> in1 = redAndBlue(page, b1.boundary.toRect().adjusted(2, 2, -2, -2), 60);
    QVERIFY2(in0.second > 50 && in0.first == 0, qPrintable(QStringLiteral("%1 red, %2 blue").arg(in0.first).arg(in0.second)));
    // Half faded over white, (220, 20, 20) becomes about (237, 137, 137). Red then leads by about
    // 100, still above the margin of 60. Fewer pixels are asked for than above because this
    // picture was clipped.
    QVERIFY2(in1.first > 20 && in1.second == 0, qPrintable(QStringLiteral("%1 red, %2 blue").arg(in1.first).arg(in1.second)));
    // Everything the edits did not touch reads back as it was.
    QList<fixdoc::PageObject> untouched;
    for (const fixdoc::PageObject& o : original1)
        if (!edited.contains(o.id))
            untouched << o;
    const QList<fixdoc::PageObject> objs2 = back->pageObjects(2);
    QCOMPARE(objs2.size(), original2.size());
    for (int i = 0; i < objs2.size(); ++i)
        untouched << original2[i];
    for (const fixdoc::PageObject& o : untouched) {
        fixdoc::PageObject now = find(o.id);
        // Looks on page 1 first and on page 2 only when the id was not found there.
        if (!now.id)
            for (const fixdoc::PageObject& x : objs2)
                if (x.id == o.id)
                    now = x;
        QVERIFY2(now.id == o.id, qPrintable(QStringLiteral("object %1 lost").arg(o.id)));
        QVERIFY2(now.text() == o.text() && near(now.boundary, o.boundary) && near(now.ctm, o.ctm)
                     && now.fontSize == o.fontSize && now.alpha == o.alpha && now.fontId == o.fontId,
                 qPrintable(QStringLiteral("object %1 changed").arg(o.id)));
    }
}

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is created, because Qt reads it at startup. At 96 dots
    // per inch one editor pixel equals one page unit at 100 percent, so 9 points are 12 pixels on
    // every screen.
    qputenv("QT_FONT_DPI", "96"); // editor positions compared with what the page reads back
    QApplication app(argc, argv);
    TestOfdEdit t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ofdedit.moc"
