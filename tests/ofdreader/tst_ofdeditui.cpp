// In-place editing in the desktop frame on the test display, by real pointer and key input: a
// text line is edited and a word made bold, a picture is placed on a real document and turned
// from the image tab; both are saved and read back.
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
#include "fvdocopen.h"
#include "framewindow.h"
#include "standinofds.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QProcess>
#include <QTabBar>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

// Drives one desktop window with xdotool pointer and key input and checks the result in the
// document engine. initTestCase opens a writable copy of a sample, and both tests work in that
// same window on that same copy. Each test picks a tool on the ribbon, edits through the edit
// scene, leaves the tool, saves over the copy and opens it again as a second document. Input
// travels through the X server, so effects are awaited with the QTRY macros before the next step
// depends on them. The second test counts the page objects afresh, so it doesn't depend on what
// the first one left.
class TestOfdEditUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editLineBoldSaveReopen();
    void placeTurnSaveReopen();

private:
    void xdo(const QStringList& args);
    QWidget* content(const QString& id) const;
    void clickAt(const QPoint& global, int button = 1, int repeat = 1);
    void selectTab(const QString& text);
    void shot(const QString& name);
    // The cast is unchecked: it holds as long as m_window shows a fixed-layout document.
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_window->getView()); }

    QTemporaryDir m_tmp;
    // The file the window saves to and the tests open again.
    QString m_copy;
    // Owned here and deleted in cleanupTestCase.
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestOfdEditUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_copy = standin::ofdSampleAt("ofd/layout__AddWatermarkAnnot.ofd", m_tmp.filePath("layout__AddWatermarkAnnot.ofd"));
    QVERIFY(!m_copy.isEmpty());
    // Both tests save over this copy, so its owner needs write permission whatever mode the file
    // came with.
    QFile::setPermissions(m_copy, QFile::ReadOwner | QFile::WriteOwner);
    m_shots = fvShotDir(QStringLiteral("ofdedit"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    FVTestSeams::reset();
    m_frame = new FVFrame(nullptr, false);
    FV_SHOW_AND_OPEN(m_frame, m_copy, QRect(0, 0, 1400, 950), m_window);
    m_window->getDoc()->setDocProperty("PermsEdit", true);
    // The first test reads view geometry and clicks at once, so the opening render has to be over.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

// If initTestCase stopped before creating the frame, the pointer is still null and the delete does
// nothing.
void TestOfdEditUi::cleanupTestCase() { delete m_frame; }

// Gives null when the ribbon has no control of that id. Callers use the result directly, so the
// tab that holds the control must exist by then: the text and image tabs appear after the double
// click.
QWidget* TestOfdEditUi::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

// Takes screen coordinates. The wait for xdotool runs the event loop, so the window can answer the
// input while the process is still alive; blocking on the process would hold the window's events
// back.
void TestOfdEditUi::clickAt(const QPoint& global, int button, int repeat)
{
    // The click goes to whatever window is on top at that point, so the frame is raised and the
    // request handled before xdotool starts.
    m_frame->raise();
    QCoreApplication::processEvents();
    QProcess xdo;
    // --sync holds the click back until the pointer has arrived. A repeat of 2 sends two presses
    // 60 ms apart, which the window takes as a double click.
    xdo.start("xdotool", {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()), "click",
                          "--repeat", QString::number(repeat), "--delay", "60", QString::number(button)});
    QVERIFY(QTest::qWaitFor([&xdo] { return xdo.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(xdo.exitCode(), 0);
    QCoreApplication::processEvents();
}

// Keys go to the window that has the keyboard focus, so the editor must be open before this is
// called. The wait runs the event loop as in clickAt.
void TestOfdEditUi::xdo(const QStringList& args)
{
    QProcess x;
    x.start("xdotool", args);
    QVERIFY(QTest::qWaitFor([&x] { return x.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(x.exitCode(), 0);
    QCoreApplication::processEvents();
}

// Matches the visible label exactly and clicks the centre of the first tab that bears it. It
// returns once the tab bar reports the new index, so controls of that tab can be clicked next.
void TestOfdEditUi::selectTab(const QString& text)
{
    auto* tabs = m_window->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text) {
            clickAt(tabs->mapToGlobal(tabs->tabRect(i).center()));
            QTRY_COMPARE(tabs->currentIndex(), i);
            return;
        }
    QFAIL(qPrintable("no tab " + text));
}

// Waits for the render to end and the window to settle, so that the picture doesn't catch a
// half-drawn page. The name comes without a suffix.
void TestOfdEditUi::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestOfdEditUi::editLineBoldSaveReopen()
{
    FVDocument* doc = m_window->getDoc();
    const int page = view()->curPageNo();
    const QList<fixdoc::PageObject> before = doc->engine()->pageObjects(page);
    // The first full body line of the page.
    int line = -1;
    // Stops at the first hit, since line is then no longer negative. A text of 10 characters is
    // passed over, one of 11 is taken.
    for (int i = 0; i < before.size() && line < 0; ++i)
        if (before[i].kind == fixdoc::PageObjectKind::Text && before[i].text().size() > 10)
            line = i;
    QVERIFY(line >= 0);
    const QString original = before[line].text();

    selectTab(QStringLiteral("编辑"));
    clickAt(content("ribbon_edit_edittxt")->mapToGlobal(content("ribbon_edit_edittxt")->rect().center()));
    QTRY_COMPARE(view()->tool(), 35);
    FVDocObjectManager_Ofd* om = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
    // Groups are numbered apart from page objects, so the line's index can't be used here. The
    // group is found by position: its rectangle has to contain the centre of the line's boundary.
    const QList<FVDocObjectManager_Ofd::GroupInfo> groups = om->getGroups(page);
    int group = -1;
    for (int i = 0; i < groups.size() && group < 0; ++i)
        if (groups[i].rect.contains(before[line].boundary.center()))
            group = i;
    FVFixedDocEditScenePrivate* d = view()->editScene()->d_func();
    GraphicsEditRectItem* frame = d->frameOf(page, group);
    QVERIFY(frame);
    // A double click on the line opens it in the editor; End, then a new word typed.
    clickAt(view()->editScene()->viewport()->mapToGlobal(frame->rect().center().toPoint()), 1, 2);
    QTRY_VERIFY(d->textEditor());
    QTRY_VERIFY(m_window->ribbonBar()->page(QStringLiteral("ribbon_tab_txtedittab")));
    // The double click may leave the cursor anywhere in the line; the new word has to go to its
    // very end.
    xdo({"key", "--delay", "40", "ctrl+End"});
    xdo({"type", "--delay", "40", " Draft"});
    QTRY_VERIFY(d->textEditor()->toPlainText().endsWith(QStringLiteral(" Draft")));
    // The word selected by keys and made bold from the text tab.
    xdo({"key", "--delay", "40", "shift+Left", "shift+Left", "shift+Left", "shift+Left", "shift+Left"});
    // Five steps to the left cover the five letters of "Draft" and leave the typed space outside,
    // so the space keeps the plain weight.
    QTRY_COMPARE(d->textEditor()->textCursor().selectedText(), QStringLiteral("Draft"));
    clickAt(content("ribbon_txtedit_bold")->mapToGlobal(content("ribbon_txtedit_bold")->rect().center()));
    // Uses a cursor of its own, so the editor's selection stays as it is. A cursor reports the
    // format of the character before it, which at the end of the text is the "t" of "Draft".
    auto lastWeight = [d] {
        QTextCursor end(d->textEditor()->document());
        end.movePosition(QTextCursor::End);
        return end.charFormat().fontWeight();
    };
    QTRY_COMPARE(lastWeight(), int(QFont::Bold));
    shot("0-text-editor");
    clickAt(content("ribbon_txtedit_exit")->mapToGlobal(content("ribbon_txtedit_exit")->rect().center()));
    // The editor must be gone and the tool back at 0 before the document is checked and saved.
    QTRY_VERIFY(!d->textEditor());
    QTRY_COMPARE(view()->tool(), 0);
    shot("0-text-edited");

    QVERIFY(doc->isDocModifyed());
    QVERIFY(m_window->save());
    // Opened from disk as a separate document, so the checks below see what was saved and not the
    // window's state.
    auto reopened = fvOpenDocument(m_copy);
    const QList<fixdoc::PageObject> objects = reopened->engine()->pageObjects(page);
    // Filled for every object, whatever its kind, so that an index in texts is also the index in
    // objects.
    QStringList texts;
    for (const fixdoc::PageObject& o : objects)
        texts << o.text();
    // The line keeps its place in the content, followed by the bold word.
    const int at = texts.indexOf(QStringLiteral("Draft"));
    // Rules out -1, the word not found as an object of its own, and also 0, which would leave no
    // object before it for the next checks.
    QVERIFY2(at > 0, qPrintable(texts.join('|')));
    QVERIFY(objects[at].bold);
    // The space typed before "Draft" stays with the plain run, so it is trimmed before the
    // comparison.
    QCOMPARE(objects[at - 1].text().trimmed(), original);
    QVERIFY(!objects[at - 1].bold);
    const QSizeF size = reopened->getPageSizeF(page);
    const QImage rendered = reopened->renderTile(page, QRectF(QPointF(0, 0), size), 1.0, 0, {});
    QVERIFY(rendered.save(m_shots + "/0-reopened-text.png"));
}

void TestOfdEditUi::placeTurnSaveReopen()
{
    // A picture whose top is red and the rest blue: its turn shows on the page.
    QImage picture(160, 80, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 220));
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // picture when it is saved.
    QPainter(&picture).fillRect(0, 0, 160, 20, QColor(220, 30, 30));
    const QString picturePath = m_tmp.filePath("turned.png");
    QVERIFY(picture.save(picturePath));

    FVDocument* doc = m_window->getDoc();
    const int page = view()->curPageNo();
    // Serves as count and as index: a new object goes to the end, so with 12 objects before, the
    // picture is number 12 and the size becomes 13.
    const int before = doc->engine()->pageObjects(page).size();
    selectTab(QStringLiteral("编辑"));
    // Queued before the click, because the click is what asks for a file.
    FVTestSeams::queueFileAnswer(picturePath);
    clickAt(content("object_button_addImage")->mapToGlobal(content("object_button_addImage")->rect().center()));
    QTRY_COMPARE(view()->tool(), 37);

    // Placed where the pointer clicks on the page; the window goes on to the object tool.
    const QRect area = view()->getPageArea(page);
    // The page area is in scrolled content coordinates, so the scroll offsets are taken off to get
    // viewport ones. With left 300, scroll 100 and width 900, x is 300 - 100 + 300 = 500.
    const QPoint onPage(area.left() - view()->horizontalScrollBar()->value() + area.width() / 3,
                        area.top() - view()->verticalScrollBar()->value() + 200);
    clickAt(view()->viewport()->mapToGlobal(onPage));
    QTRY_COMPARE(doc->engine()->pageObjects(page).size(), before + 1);
    QTRY_COMPARE(view()->tool(), 35);
    QVERIFY(view()->editScene()->isVisible());
    const fixdoc::PageObject placed = doc->engine()->pageObjects(page).last();
    QCOMPARE(placed.kind, fixdoc::PageObjectKind::Image);
    shot("1-picture-placed");

    // A double click on its frame opens the image tab; its turn button turns it a quarter.
    FVFixedDocEditScenePrivate* d = view()->editScene()->d_func();
    GraphicsEditRectItem* frame = d->frameOf(page, before);
    QVERIFY(frame);
    clickAt(view()->editScene()->viewport()->mapToGlobal(frame->rect().center().toPoint()), 1, 2);
    QTRY_VERIFY(m_window->ribbonBar()->page(QStringLiteral("ribbon_tab_imageedittab")));
    shot("2-image-tab");
    clickAt(content("ribbon_imageedit_rotate")->mapToGlobal(content("ribbon_imageedit_rotate")->rect().center()));
    auto* om = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
    // Polled, since the turn follows the click with a delay. The property is in degrees and is
    // compared with a small tolerance.
    QTRY_VERIFY(std::abs(om->getObjectProperty(om->getObject(page, before), FVDocObjectManager_Ofd::Rotation).toDouble()
                         - 90) < 0.01);
    clickAt(content("ribbon_imageedit_exit")->mapToGlobal(content("ribbon_imageedit_exit")->rect().center()));
    QTRY_COMPARE(view()->tool(), 0);
    QVERIFY(!m_window->ribbonBar()->page(QStringLiteral("ribbon_tab_imageedittab")));
    shot("3-picture-turned");

    QVERIFY(doc->isDocModifyed());
    QVERIFY(m_window->save());
    auto reopened = fvOpenDocument(m_copy);
    const QList<fixdoc::PageObject> objects = reopened->engine()->pageObjects(page);
    QCOMPARE(objects.size(), before + 1);
    const fixdoc::PageObject back = objects.last();
    QCOMPARE(back.kind, fixdoc::PageObjectKind::Image);
    // The matrix takes the x axis to (m11, m12). Upright, m12 is 0 and the angle 0; after a
    // quarter turn m11 is about 0 and m12 positive, so atan2 gives 90. The picture's scale cancels
    // out.
    const double turn = std::atan2(back.ctm.m12(), back.ctm.m11()) * 180 / M_PI;
    QVERIFY2(std::abs(turn - 90) < 0.01, qPrintable(QString::number(turn)));
    // The saved page as the reader draws it, for looking at.
    const QSizeF size = reopened->getPageSizeF(page);
    const QImage rendered = reopened->renderTile(page, QRectF(QPointF(0, 0), size), 1.0, 0, {});
    QVERIFY(!rendered.isNull());
    QVERIFY(rendered.save(m_shots + "/4-reopened-page.png"));
}

// Written out instead of using QTEST_MAIN because the display has to be chosen before QApplication
// is constructed, which is when Qt connects to it.
int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdEditUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdeditui.moc"
