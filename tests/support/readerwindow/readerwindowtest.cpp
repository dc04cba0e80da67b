/*
 * Operates a reader window through real X pointer and key input and checks what its controls, page
 * view and clipboard then hold. openWindow has to come first, as the other steps work on the frame
 * and window it sets up, and closeFrame ends the run. Input arrives through the X server, so
 * results are mostly awaited with the QTRY macros instead of being read at once.
 */
#include "readerwindowtest.h"

#include "FVDocViewScene.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTabBar>

void ReaderWindowTest::openWindow(const QString& path, const QString& shots)
{
    m_shots = fvShotDir(shots);
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    // A fixed window size keeps the pictures of different runs comparable.
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1280, 900), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

// Both pointers are cleared, and deleting null does nothing, so a second call is harmless.
void ReaderWindowTest::closeFrame()
{
    delete m_frame;
    m_frame = nullptr;
    m_window = nullptr;
}

// Null for an id the ribbon does not have; clickAt turns that into a test failure.
QWidget* ReaderWindowTest::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

void ReaderWindowTest::clickAt(QWidget* w, int button)
{
    QVERIFY(w && w->isVisible());
    // A real click lands on whatever window is on top at that point, so this one is raised first.
    w->window()->raise();
    QCoreApplication::processEvents();
    QVERIFY(fvXdoClick(w->mapToGlobal(w->rect().center()), button));
}

void ReaderWindowTest::selectTab(const QString& text)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), text);
}

// Waits for the tiles first, so that no half-drawn page is saved.
void ReaderWindowTest::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

// Needs a document standing at page 1 with `pages` pages, at least two.
void ReaderWindowTest::pageAndZoomByClicks(int pages)
{
    FVDocViewScene* view = m_window->getView();
    auto* gotoEdit = qobject_cast<QLineEdit*>(content("ribbon_button_goto"));
    QVERIFY(gotoEdit);
    QCOMPARE(gotoEdit->text(), QStringLiteral("1"));

    clickAt(content("ribbon_button_xiayiye"));
    QTRY_COMPARE(gotoEdit->text(), QStringLiteral("2"));
    QCOMPARE(view->curPageNo(), 2);
    shot("1-next-page");

    clickAt(content("ribbon_button_zuihouyiye"));
    QTRY_COMPARE(gotoEdit->text(), QString::number(pages));
    // On the last page there is nowhere further to go, so the button for the next page must become
    // disabled.
    QTRY_VERIFY(!content("ribbon_button_xiayiye")->isEnabled());
    shot("2-last-page");

    auto* zoom = qobject_cast<QComboBox*>(content("ribbon_button_bili"));
    QVERIFY(zoom);
    // The percent sign is cut off to get the number: "100.0%" gives 100, and one click must then
    // show "110.0%".
    const double before = zoom->currentText().chopped(1).toDouble();
    const QRect pageBefore = view->getPageArea(pages);
    clickAt(content("ribbon_button_bilijia"));
    QTRY_COMPARE(zoom->currentText(), QString::number(before + 10, 'f', 1) + "%");
    // The page itself must grow, not just the number in the box.
    QTRY_VERIFY(view->getPageArea(pages).width() > pageBefore.width());
    shot("3-zoom-in");
}

void ReaderWindowTest::copyLinkFromContextMenu(const QString& path, const QString& name)
{
    FVDocViewScene* view = m_window->getView();
    // An empty clipboard ensures that the link found below comes from this click.
    QApplication::clipboard()->clear();
    const QPoint p = view->mapToGlobal(view->rect().center());
    // Runs detached so that this process keeps handling events and can open the menu meanwhile.
    // The pauses give the menu time to appear, and two Down keys reach the entry that Return
    // triggers.
    QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click",
                                        "3", "sleep", "0.8", "key", "Down", "sleep", "0.2", "key", "Down", "sleep",
                                        "0.2", "key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().startsWith("ofdfile://"), 15000);
    const QByteArray json = QByteArray::fromBase64(QApplication::clipboard()->text().mid(10).toLatin1());
    const QJsonObject link = QJsonDocument::fromJson(json).object();
    QCOMPARE(link.value("interface").toString(), QStringLiteral("openFile"));
    QCOMPARE(link.value("params").toObject().value("openUrl").toString(), path);
    shot(name);
}
