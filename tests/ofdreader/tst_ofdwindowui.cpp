// The OFD window in the real frame on an X display, driven by real input events (xdotool):
// page turning, zoom, rotation and the view's context menu.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVDocAnnotManager.h"
#include "FVDocBookmarkManager.h"
#include "ofdbuilder.h"
#include "framewindow.h"
#include "readerwindowtest.h"
#include "standinofds.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The slots run in the order they are declared and share the frame opened by initTestCase. The
// second one opens another document in that same frame, so it starts from whatever the first one
// left there.
class TestOfdWindowUi : public QObject, private ReaderWindowTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void navigationZoomRotationAndLink();
    void verbsFromTheHost();
};

void TestOfdWindowUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    const QString copy = standin::ofdSampleAt("ofd/layout__Page5.ofd", m_tmp.filePath("layout__Page5.ofd"));
    QVERIFY(!copy.isEmpty());
    openWindow(copy, QStringLiteral("ofdwindow"));
}

void TestOfdWindowUi::cleanupTestCase() { closeFrame(); }

void TestOfdWindowUi::navigationZoomRotationAndLink()
{
    FVDocViewScene* view = m_window->getView();
    FVDocument* doc = m_window->getDoc();
    pageAndZoomByClicks(5);
    // A failed check inside a helper returns from that helper alone, so the caller has to ask and
    // stop by itself. Otherwise the next steps would click in a window that is in the wrong state.
    if (QTest::currentTestFailed())
        return;

    selectTab(QStringLiteral("视图"));
    if (QTest::currentTestFailed())
        return;
    // Taken before the turn: after a quarter turn the page area must be as wide as it was high.
    const QRect upright = view->getPageArea(view->curPageNo());
    clickAt(content("page_button_ssz"));
    QTRY_COMPARE(doc->getRotate(), 90);
    QTRY_VERIFY(view->getPageArea(view->curPageNo()).width() == upright.height());
    shot("4-turned-clockwise");

    copyLinkFromContextMenu(m_tmp.filePath("layout__Page5.ofd"), QStringLiteral("5-link-copied"));
}

// Verbs sent as a host program sends them: to the main window's active window, by name.
void TestOfdWindowUi::verbsFromTheHost()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    // Page i gets object ID 100 + i and a text line at y = 30 + 20 * i. Page 3, for example, has
    // ID 103 at y = 90. Each page holds the word to be masked once.
    for (int i = 1; i <= 4; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 150 14\" Font=\"1\" Size=\"10\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"10\">第%3页 机密内容</ofd:TextCode>"
                                 "</ofd:TextObject>")
                      .arg(100 + i).arg(30 + i * 20).arg(i));
    const QString path = m_tmp.filePath("verbs.ofd");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b.build());
    // Closed before opening, so that the buffered bytes are on disk when the frame reads the path.
    f.close();
    QVERIFY(m_frame->openFileByPath(path));
    auto* w = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild());
    QVERIFY(w && w->getDoc());
    w->getDoc()->setDocProperty("PermsEdit", true);
    QVERIFY(w->getDoc()->getBookMarkManager()->createBookmark(0, 3, QStringLiteral("第三页"), QPoint(0, 60)));

    FVChildFrame* host = m_frame->activeMdiChild();
    QCOMPARE(host->dynamicCall("GotoBookMark", {QStringLiteral("第三页")}).toInt(), 1);
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    QVERIFY(m_frame->grab().save(m_shots + "/6-bookmark-page3.png"));

    // The string is treated as opaque. After leaving for the first page and setting it back, both
    // the page number and a second reading must match, so the whole position makes the round trip.
    const QString place = host->dynamicCall("GetCoordinate", {}).toString();
    host->dynamicCall("GotoFirstPage", {});
    QVERIFY(host->dynamicCall("SetCoordinate", {place}).toBool());
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
    QCOMPARE(host->dynamicCall("GetCoordinate", {}).toString(), place);

    QVERIFY(host->dynamicCall("maskKeyWord", {QStringLiteral("机密"), 0}).toBool());
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    am->refreshAnnotList();
    // Each comparison adds 0 or 1. One occurrence on each of four pages makes four masks.
    int masks = 0;
    for (int i = 0; i < am->annotCount(); ++i)
        masks += am->getAnnotInfo(i).type == ANNOT_RECT_MASK;
    QCOMPARE(masks, 4);
    fvSettle(); // the masks ask for their tiles
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    QVERIFY(m_frame->grab().save(m_shots + "/7-masked-word.png"));
}

int main(int argc, char** argv)
{
    // The test command's X display, when it gives one; the real input goes there.
    fvUseTestDisplay();
    // Built after the display has been chosen, because Qt connects to the display while the
    // application object is constructed.
    QApplication app(argc, argv);
    TestOfdWindowUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdwindowui.moc"
