#pragma once

// A document opened in the desktop frame as the user opens it: the frame shown at a given
// place, the file opened through it, its first pages rendered.

#include "FVDocViewScene.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVRibbonBar.h"

#include <QAbstractButton>
#include <QDir>
#include <QRect>
#include <QToolButton>
#include <QtTest>

// The fixed-layout window of `path` in `frame`; null when the file did not open or its pages
// did not render within 30 seconds.
inline FVFixedChildFrame* fvOpenInFrame(FVFrame* frame, const QString& path, const QRect& geometry)
{
    frame->setGeometry(geometry);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame) || !frame->openFileByPath(path))
        return nullptr;
    auto* w = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    if (!w || !QTest::qWaitFor([w] { return !w->getView()->isRendering(); }, 30000))
        return nullptr;
    return w;
}

// `frame` resized to `size` (pixels) and shown, `path` opened through it; the fixed-layout
// window, null when the frame did not show or the file did not open. Nothing waits for pages.
inline FVFixedChildFrame* fvOpenInShownFrame(FVFrame& frame, const QString& path, const QSize& size)
{
    frame.resize(size);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame) || !frame.openFileByPath(path))
        return nullptr;
    return qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
}

// Shows `frame` at `geometry` and opens `path` through it, each step a check of its own that
// ends the calling test function; `window` (an FVFixedChildFrame* lvalue) gets the new window.
#define FV_SHOW_AND_OPEN(frame, path, geometry, window)                                                                \
    do {                                                                                                               \
        (frame)->setGeometry(geometry);                                                                                \
        (frame)->show();                                                                                               \
        QVERIFY(QTest::qWaitForWindowExposed(frame));                                                                  \
        QVERIFY((frame)->openFileByPath(path));                                                                        \
        window = qobject_cast<FVFixedChildFrame*>((frame)->activeMdiChild());                                          \
        QVERIFY(window);                                                                                               \
        QVERIFY((window)->getView());                                                                                  \
    } while (false)

// Opens the application menu with its "文件" button and clicks the entry `id`, as a user does.
inline void fvRunSystemMenuEntry(FVFixedChildFrame* window, const QString& id)
{
    FVRibbonBar* bar = window->ribbonBar();
    QVERIFY(bar && bar->systemMenu());
    auto* entry = bar->systemMenu()->findChild<QToolButton*>(id);
    QVERIFY(entry);
    QAbstractButton* opener = nullptr;
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("文件") && b->isVisible())
            opener = b;
    QVERIFY(opener);
    QTest::mouseClick(opener, Qt::LeftButton);
    QTRY_VERIFY(entry->isVisible());
    QTest::mouseClick(entry, Qt::LeftButton);
}

#ifdef FV_BINARY_DIR
// The folder a display test's screenshots go to, made: FV_SCREENSHOT_DIR when set, else
// screenshots/<name> in the build folder.
inline QString fvShotDir(const QString& name)
{
    const QString dir = qEnvironmentVariable("FV_SCREENSHOT_DIR", QStringLiteral(FV_BINARY_DIR "/screenshots/") + name);
    QDir().mkpath(dir);
    return dir;
}
#endif
