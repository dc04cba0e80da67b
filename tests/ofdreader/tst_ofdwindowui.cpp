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

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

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
    auto* gotoEdit = qobject_cast<QLineEdit*>(content("ribbon_button_goto"));
    QVERIFY(gotoEdit);
    QCOMPARE(gotoEdit->text(), QStringLiteral("1"));

    clickAt(content("ribbon_button_xiayiye"));
    QTRY_COMPARE(gotoEdit->text(), QStringLiteral("2"));
    QCOMPARE(view->curPageNo(), 2);
    shot("1-next-page");

    clickAt(content("ribbon_button_zuihouyiye"));
    QTRY_COMPARE(gotoEdit->text(), QStringLiteral("5"));
    QTRY_VERIFY(!content("ribbon_button_xiayiye")->isEnabled());
    shot("2-last-page");

    auto* zoom = qobject_cast<QComboBox*>(content("ribbon_button_bili"));
    QVERIFY(zoom);
    const double before = zoom->currentText().chopped(1).toDouble();
    const QRect pageBefore = view->getPageArea(5);
    clickAt(content("ribbon_button_bilijia"));
    QTRY_COMPARE(zoom->currentText(), QString::number(before + 10, 'f', 1) + "%");
    QTRY_VERIFY(view->getPageArea(5).width() > pageBefore.width());
    shot("3-zoom-in");

    auto* tabs = m_window->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    int viewTab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("视图"))
            viewTab = i;
    QVERIFY(viewTab >= 0);
    const QPoint tabPoint = tabs->mapToGlobal(tabs->tabRect(viewTab).center());
    QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(tabPoint.x()),
                                  QString::number(tabPoint.y()), "click", "1"});
    QTRY_COMPARE(tabs->currentIndex(), viewTab);
    const QRect upright = view->getPageArea(view->curPageNo());
    clickAt(content("page_button_ssz"));
    QTRY_COMPARE(doc->getRotate(), 90);
    QTRY_VERIFY(view->getPageArea(view->curPageNo()).width() == upright.height());
    shot("4-turned-clockwise");

    // The context menu opens under the pointer; its second entry, after full screen, copies the link.
    QApplication::clipboard()->clear();
    const QPoint p = view->mapToGlobal(view->rect().center());
    QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()),
                                        "click", "3", "sleep", "0.8", "key", "Down", "sleep", "0.2", "key", "Down",
                                        "sleep", "0.2", "key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().startsWith("ofdfile://"), 15000);
    const QByteArray json = QByteArray::fromBase64(QApplication::clipboard()->text().mid(10).toLatin1());
    const QJsonObject link = QJsonDocument::fromJson(json).object();
    QCOMPARE(link.value("interface").toString(), QStringLiteral("openFile"));
    QCOMPARE(link.value("params").toObject().value("openUrl").toString(), m_tmp.filePath("layout__Page5.ofd"));
    shot("5-link-copied");
}

// Verbs sent as a host program sends them: to the main window's active window, by name.
void TestOfdWindowUi::verbsFromTheHost()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= 4; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 150 14\" Font=\"1\" Size=\"10\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"10\">第%3页 机密内容</ofd:TextCode>"
                                 "</ofd:TextObject>")
                      .arg(100 + i).arg(30 + i * 20).arg(i));
    const QString path = m_tmp.filePath("verbs.ofd");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b.build());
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

    const QString place = host->dynamicCall("GetCoordinate", {}).toString();
    host->dynamicCall("GotoFirstPage", {});
    QVERIFY(host->dynamicCall("SetCoordinate", {place}).toBool());
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
    QCOMPARE(host->dynamicCall("GetCoordinate", {}).toString(), place);

    QVERIFY(host->dynamicCall("maskKeyWord", {QStringLiteral("机密"), 0}).toBool());
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    am->refreshAnnotList();
    int masks = 0;
    for (int i = 0; i < am->annotCount(); ++i)
        masks += am->getAnnotInfo(i).type == ANNOT_RECT_MASK;
    QCOMPARE(masks, 4);
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    QVERIFY(m_frame->grab().save(m_shots + "/7-masked-word.png"));
}

int main(int argc, char** argv)
{
    // The test command's X display, when it gives one; the real input goes there.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdWindowUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdwindowui.moc"
