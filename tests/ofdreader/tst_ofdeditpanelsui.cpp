// The OFD window in the real frame on an X display, driven by real input (xdotool): the editing
// frames follow a thumbnail click, 编辑文本 clicked again leaves editing, the pen panel's controls
// stand clear of each other and cut signature rows show their whole text on hover.
#include "FVAnnotPanel.h"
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
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "GraphicsEditRectItem.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "navipanel.h"
#include "ofdbuilder.h"
#include "xinput.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// The text form used only in failure messages, as in (30,25 120x10) for left, top, width and
// height.
QString text(const QRectF& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Compares the four edges one by one, so a shift and a change of size both count. With a tolerance
// of 1.5 a left edge at 100 against 101.4 passes, against 101.6 it fails.
bool near(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
           && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// Four pages, each with one line of text at its own height.
QByteArray pagesFixture()
{
    // The object ids run from 101 to 104 and stay clear of font id 1. Page 3's line gets id 103
    // and the boundary 50 55 120 10, and no two pages share a position, so a frame left standing
    // from another page does not match by chance.
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= 4; ++i)
        b.addPage(
            QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 120 10\" Font=\"1\" Size=\"6\">"
                           "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"7\">Page %4 line</ofd:TextCode>"
                           "</ofd:TextObject>")
                .arg(100 + i)
                .arg(20 + i * 10)
                .arg(10 + i * 15)
                .arg(i));
    return b.build();
}

} // namespace

// Each test writes its own document, opens it in a new frame through open() and then works the
// window with real pointer and key input. That input arrives through the X server after the call
// has returned, so the tests poll with QTRY macros for the state a click should bring before they
// take the next step.
class TestOfdEditPanelsUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void framesFollowThumbnailClick_data();
    void framesFollowThumbnailClick();
    void editTextButtonLeavesEditing();
    void penWidthPanelControlsStandApart();
    void signatureRowsShowTheirWholeText_data();
    void signatureRowsShowTheirWholeText();

private:
    void open(const QByteArray& bytes, const QString& name);
    void clickButton(const QString& tab, const QString& id);
    // Unchecked casts: both accessors need the window that open() has set, and are not valid after
    // cleanup().
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_window->getView()); }
    FVFixedDocEditScenePrivate* overlay() const { return view()->editScene()->d_func(); }
    bool checked(const QString& id) const;
    void shot(const QString& name, bool screen = false);

    // Lives as long as the test object, so the documents stay on disk while their windows are
    // open.
    QTemporaryDir m_tmp;
    QString m_shots;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
};

void TestOfdEditPanelsUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("ofdeditpanels"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

// Qt Test calls this after every test function and every data row, so each row starts without a
// window. The frame may still be null here, which delete accepts. The window pointer is only
// cleared, not deleted, since the window was opened within the frame.
void TestOfdEditPanelsUi::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    m_window = nullptr;
    FVTestSeams::reset();
}

void TestOfdEditPanelsUi::open(const QByteArray& bytes, const QString& name)
{
    const QString path = m_tmp.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    // Closing flushes the buffered bytes; the window below opens the file by its path and has to
    // find all of it.
    f.close();
    m_frame = new FVFrame(nullptr, false);
    m_window = fvOpenInFrame(m_frame, path, QRect(0, 0, 1280, 900));
    QVERIFY(m_window && m_window->getDoc());
    // Set on every opened document before the first click reaches the ribbon.
    m_window->getDoc()->setDocProperty("PermsEdit", true);
}

void TestOfdEditPanelsUi::clickButton(const QString& tab, const QString& id)
{
    // The tab comes first: a control on a tab that is not current is not visible and would fail
    // the check below.
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), tab, false);
    FVRibbonControl* c = m_window->ribbonBar()->control(id);
    QVERIFY2(c && c->contentWidget() && c->contentWidget()->isVisible(), qPrintable("no button " + id));
    // The X server gives a real click to the topmost window at that point, so the frame has to be
    // on top.
    m_frame->raise();
    QVERIFY(fvXdoClick(c->contentWidget()->mapToGlobal(c->contentWidget()->rect().center())));
}

// False stands for a missing control and for one whose content is no button, as well as for a
// button that is not pressed.
bool TestOfdEditPanelsUi::checked(const QString& id) const
{
    FVRibbonControl* c = m_window->ribbonBar()->control(id);
    auto* b = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    return b && b->isChecked();
}

// Waits for the page rendering to end, so the picture does not catch a half-drawn page. Grabbing
// the frame paints that widget alone; tool tips and menus are windows of their own and need the
// whole screen.
void TestOfdEditPanelsUi::shot(const QString& name, bool screen)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    fvSettle();
    const QPixmap pix = screen ? QGuiApplication::primaryScreen()->grabWindow(0) : m_frame->grab();
    QVERIFY(pix.save(m_shots + '/' + name + ".png"));
}

void TestOfdEditPanelsUi::framesFollowThumbnailClick_data()
{
    // Holds the id of the view button to click; the empty value keeps the mode the document opens
    // in.
    QTest::addColumn<QString>("readMode");
    QTest::newRow("continuous") << QString();
    QTest::newRow("page by page") << QStringLiteral("page_button_continuity");
}

// Under 编辑文本 a thumbnail click turns to page 3: every frame then stands on a page the view
// shows, where its group is drawn, and page 3's line has its frame.
void TestOfdEditPanelsUi::framesFollowThumbnailClick()
{
    QFETCH(QString, readMode);
    open(pagesFixture(), QStringLiteral("pages.ofd"));
    if (!readMode.isEmpty()) {
        clickButton(QStringLiteral("视图"), readMode);
        // An odd mode shows that the click has worked: 1 or 3 lets the test go on, 0 or 2 keeps it
        // waiting.
        QTRY_COMPARE(view()->readMode() % 2, 1);
    }
    clickButton(QStringLiteral("编辑"), QStringLiteral("ribbon_edit_edittxt"));
    QTRY_COMPARE(view()->tool(), 35);
    // The frames must exist on page 1 before the page is turned, or the test would not show that
    // they follow. Pages count from 1, frames within a page from 0.
    QTRY_VERIFY(overlay()->frameOf(1, 0));

    QVERIFY(fvClickNaviTab(m_frame, m_window, 1));
    QListWidget* list = nullptr;
    QTRY_VERIFY((list = fvNaviPanel(m_window)->findChild<QListWidget*>()) && list->isVisible() && list->count() == 4);
    // List rows count from 0, so row 2 is page 3. It is scrolled into view first, because its
    // rectangle may otherwise lie outside the viewport and the click would miss it.
    list->scrollToItem(list->item(2));
    QApplication::processEvents();
    QVERIFY(fvXdoClick(list->viewport()->mapToGlobal(list->visualItemRect(list->item(2)).center())));
    QTRY_COMPARE(view()->curPageNo(), 3);
    shot(QStringLiteral("1-frames-after-thumbnail-%1").arg(QTest::currentDataTag()).replace(' ', '-'));

    FVDocObjectManager_Ofd* om = qobject_cast<FVDocObjectManager_Ofd*>(m_window->getDoc()->getObjectManager());
    QVERIFY(om);
    int onPage3 = 0;
    for (QGraphicsItem* item : view()->editScene()->scene()->items()) {
        // The scene may hold other items too. Graphics items are not QObjects in general, hence
        // dynamic_cast.
        auto* frame = dynamic_cast<GraphicsEditRectItem*>(item);
        if (!frame)
            continue;
        const int page = frame->page();
        QVERIFY2(!view()->displayArea(page).isNull(),
                 qPrintable(QStringLiteral("a frame of page %1, not shown").arg(page)));
        const QRectF group = om->getGroups(page).value(frame->group()).rect;
        // The group's rectangle is in page coordinates. Mapping two opposite corners into the view
        // takes in zoom and scroll position, and the frame's own rectangle is compared with the
        // result directly.
        const QRectF drawn(view()->physicalPagePosToclientViewPos(page, group.topLeft()),
                           view()->physicalPagePosToclientViewPos(page, group.bottomRight()));
        QVERIFY2(near(frame->rect(), drawn, 1.5), qPrintable(text(frame->rect()) + " over " + text(drawn)));
        onPage3 += page == 3;
    }
    // Page 3 has a single text object, so 0 means its frame is missing and 2 that one was made
    // twice.
    QCOMPARE(onPage3, 1);
}

// A line is typed into, then 编辑文本 clicked again: the text is written, editing is left for the
// move tool and the button is no longer pressed.
void TestOfdEditPanelsUi::editTextButtonLeavesEditing()
{
    open(pagesFixture(), QStringLiteral("toggle.ofd"));
    clickButton(QStringLiteral("编辑"), QStringLiteral("ribbon_edit_edittxt"));
    QTRY_COMPARE(view()->tool(), 35);
    QVERIFY(checked(QStringLiteral("ribbon_edit_edittxt")));
    GraphicsEditRectItem* line = nullptr;
    QTRY_VERIFY((line = overlay()->frameOf(1, 0)));
    const QPoint at = view()->editScene()->viewport()->mapToGlobal(line->rect().center().toPoint());
    // Two presses 60 ms apart count as one double click, which opens the text editor on the line.
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                   "--delay", "60", "1"}));
    QTRY_VERIFY(overlay()->textEditor());
    // The double click may leave the caret or a selection anywhere in the line; going to the end
    // makes the typed text an addition.
    QVERIFY(fvXdo({"key", "--delay", "40", "ctrl+End"}));
    QVERIFY(fvXdo({"type", "--delay", "40", " Draft"}));
    // The keys arrive one after another. Without this wait the next click could end editing before
    // the last letter is in.
    QTRY_VERIFY(overlay()->textEditor()->toPlainText().endsWith(QStringLiteral(" Draft")));

    clickButton(QStringLiteral("编辑"), QStringLiteral("ribbon_edit_edittxt"));
    QTRY_COMPARE(view()->tool(), 0);
    // These checks do not poll, so the editor, the edit scene and both buttons must already be in
    // their new state when the tool changes to 0.
    QVERIFY(!overlay()->textEditor());
    QVERIFY(!view()->editScene()->isVisible());
    QVERIFY(!checked(QStringLiteral("ribbon_edit_edittxt")));
    QVERIFY(checked(QStringLiteral("ribbon_button_yidong")));
    QStringList texts;
    for (const fixdoc::PageObject& o : m_window->getDoc()->engine()->pageObjects(1))
        texts << o.text();
    // The line may be held in several text objects, so they are joined without a separator: "Page
    // 1 line" and " Draft" match as well as one whole text. The bars only serve the failure
    // message.
    QVERIFY2(texts.join(QString()).contains(QStringLiteral("Page 1 line Draft")), qPrintable(texts.join('|')));
    QVERIFY(m_window->getDoc()->isDocModifyed());
    shot(QStringLiteral("2-editing-left"));
}

// 线宽 pops up the pen panel: its visible controls lie inside it and none covers another.
void TestOfdEditPanelsUi::penWidthPanelControlsStandApart()
{
    open(pagesFixture(), QStringLiteral("pen.ofd"));
    QStringList overlaps;
    bool seen = false;
    const QString shotPath = m_shots + "/3-pen-width-panel.png";
    // Looks at the panel while its menu runs, then closes the menu.
    std::unique_ptr<QTimer> watch(new QTimer);
    QTimer* timer = watch.get();
    // The lambda holds references to the locals above. The timer is declared after them and so
    // destroyed first, also when a failed check leaves the test early. Findings are collected
    // rather than verified here, as a QVERIFY would return from the lambda alone and leave the
    // menu open.
    connect(timer, &QTimer::timeout, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        auto* panel = menu ? menu->findChild<FVAnnotPanel*>() : nullptr;
        // The panel is not up yet; the next tick looks again.
        if (!panel || !panel->isVisible())
            return;
        // Stopped before the look begins, so the panel is examined once.
        timer->stop();
        seen = true;
        QList<QWidget*> shown;
        // Only direct children share the panel's coordinates; the geometry of deeper widgets is
        // relative to their own parents and could not be compared.
        for (QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->geometry().isEmpty())
                shown << w;
        for (int i = 0; i < shown.size(); ++i) {
            if (!panel->rect().contains(shown[i]->geometry()))
                overlaps << QStringLiteral("%1 outside the panel").arg(shown[i]->metaObject()->className());
            // Starting at i + 1 takes each pair once. Controls that merely touch are accepted: one
            // 10 wide at x 0 ends at pixel 9 and does not intersect its neighbour at x 10.
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    overlaps << QStringLiteral("%1 %2 over %3 %4")
                                    .arg(shown[i]->metaObject()->className(), text(shown[i]->geometry()),
                                         shown[j]->metaObject()->className(), text(shown[j]->geometry()));
        }
        QGuiApplication::primaryScreen()->grabWindow(0).save(shotPath);
        menu->close();
    });
    // Started before the click, because a running menu can hold up the code after it while timers
    // still fire.
    timer->start(200);
    clickButton(QStringLiteral("注释"), QStringLiteral("annot_button_setting_line"));
    QTRY_VERIFY2_WITH_TIMEOUT(seen, "the pen panel did not pop up", 10000);
    // The menu has to be gone before cleanup() deletes the frame.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join("; ")));
}

void TestOfdEditPanelsUi::signatureRowsShowTheirWholeText_data()
{
    // The whole row text, label included. The part after the label has to equal the vendor or time
    // given to addSignature() in the test.
    QTest::addColumn<QString>("line");
    QTest::newRow("vendor") << QStringLiteral("签章厂商：北京市朝阳区人民政府办公室电子印章管理中心");
    QTest::newRow("time") << QStringLiteral("签章时间：2026-05-20 10:30:45");
}

// At the panel's default width a signature row either shows its whole line or, cut, shows the
// whole line as tool tip under the pointer.
void TestOfdEditPanelsUi::signatureRowsShowTheirWholeText()
{
    QFETCH(QString, line);
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"101\" Boundary=\"20 30 120 10\" Font=\"1\" Size=\"6\">"
                             "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"7\">Signed</ofd:TextCode>"
                             "</ofd:TextObject>"));
    // The seal bytes are plain text: the test reads the row texts and does not look at the outcome
    // of any seal check.
    b.addSignature(1, QRectF(20, 60, 40, 40), QByteArray("not a seal signature"),
                   QStringLiteral("北京市朝阳区人民政府办公室电子印章管理中心"), QStringLiteral("2026-05-20 10:30:45"));
    open(b.build(), QStringLiteral("signed.ofd"));
    QVERIFY(fvClickNaviTab(m_frame, m_window, 6));
    QTreeWidget* tree = nullptr;
    // The search is limited to the current page of the stack, since other pages may hold trees of
    // their own. One top-level item stands for the one signature.
    QTRY_VERIFY((tree = fvNaviPanel(m_window)->findChild<QStackedWidget*>()->currentWidget()->findChild<QTreeWidget*>())
                && tree->isVisible() && tree->topLevelItemCount() == 1);
    QTreeWidgetItem* row = nullptr;
    // The iterator also visits nested items and stops at the first row with exactly this text.
    for (QTreeWidgetItemIterator it(tree); *it && !row; ++it)
        if ((*it)->text(0) == line)
            row = *it;
    QVERIFY2(row, qPrintable("no row " + line));
    const QRect cell = tree->visualItemRect(row);
    if (tree->fontMetrics().horizontalAdvance(line) + 8 <= cell.width())
        return; // shown whole
    const QPoint at = tree->viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 2, cell.center().y()));
    // The pointer first goes 5 pixels to the side, so that the second move is a real one even if
    // it already rested on the target; a tool tip needs pointer movement to start.
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x() + 5), QString::number(at.y())}));
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == line, 5000);
    shot(QStringLiteral("4-signature-%1-tip").arg(QTest::currentDataTag()), true);
}

int main(int argc, char** argv)
{
    // Comes before QApplication, which connects to the display as it is constructed.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdEditPanelsUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdeditpanelsui.moc"
