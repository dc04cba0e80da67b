#include "readerwindowtest.h"

#include "FVMessageBox.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "xinput.h"

void ReaderWindowTest::openWindow(const QString& path, const QString& shots)
{
    m_shots = fvShotDir(shots);
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1280, 900), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void ReaderWindowTest::closeFrame()
{
    delete m_frame;
    m_frame = nullptr;
    m_window = nullptr;
}

QWidget* ReaderWindowTest::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

void ReaderWindowTest::clickAt(QWidget* w, int button)
{
    QVERIFY(w && w->isVisible());
    w->window()->raise();
    QCoreApplication::processEvents();
    QVERIFY(fvXdoClick(w->mapToGlobal(w->rect().center()), button));
}

void ReaderWindowTest::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    QTest::qWait(100);
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}
