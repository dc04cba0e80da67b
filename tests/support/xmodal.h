#pragma once
// Waiting for the modal dialogs and pop-up menus of the program under real input (xdotool) by
// polling from the event loop, never by a wait that could end up inside their own loops.
#include "FVSignatureDlg.h"
#include "modaldriver.h"
#include "xinput.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

// Calls `step` from the event loop once `ready` answers a widget, asking every 50 ms for up to
// 10 s. Polling rather than waiting: a wait would spin the event loop, and a menu or dialog
// opened inside that spin would run its own loop on top of the wait, which then never ends.
template <typename T>
void whenReady(std::function<T*()> ready, std::function<void(T*)> step, int tries = 200)
{
    QTimer::singleShot(50, [ready, step, tries] {
        if (T* w = ready())
            step(w);
        else if (tries > 0)
            whenReady<T>(ready, step, tries - 1);
        else
            qWarning("whenReady: nothing showed");
    });
}

// Runs `step` once the next modal dialog of type T is up, and sets `done` after it. No window
// manager runs on the test display, so nobody gives a new window the focus: the test gives it,
// as the user's first click on it would.
template <typename T>
void whenShown(std::function<void(T*)> step, bool* done)
{
    *done = false;
    whenReady<T>([] { return qobject_cast<T*>(QApplication::activeModalWidget()); },
                 [step, done](T* dlg) {
                     QVERIFY(QTest::qWaitForWindowExposed(dlg));
                     QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(dlg->winId())}));
                     QVERIFY2(fvWaitForActiveDialog(dlg), "the dialog never became the active window");
                     step(dlg);
                     // A failed step leaves the dialog up: closed, so that the test ends.
                     if (dlg->isVisible())
                         QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
                     *done = true;
                 });
}

// Clicks the entry `text` of the next popup menu once it shows, then runs `then` (the entry's
// dialog step) from a timer, inside whatever modal loop the entry starts.
inline void whenMenuShown(const QString& text, std::function<void()> then = nullptr)
{
    whenReady<QMenu>([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                     [text, then](QMenu* menu) {
                         QVERIFY(QTest::qWaitForWindowExposed(menu));
                         QAction* entry = nullptr;
                         for (QAction* a : menu->actions())
                             if (a->text() == text)
                                 entry = a;
                         QVERIFY2(entry, qPrintable(text));
                         if (then)
                             then();
                         QVERIFY(fvXdoClick(menu->mapToGlobal(menu->actionGeometry(entry).center())));
                     });
}

// Picks the seal whose name holds `seal` in the next seal chooser with the pointer and presses
// its OK; `shoot` sees the chooser just before.
inline void chooseSealWhenShown(const QString& seal, std::function<void(QWidget*)> shoot, bool* done)
{
    whenShown<FVSignatureDlg>(
        [seal, shoot](FVSignatureDlg* picker) {
            auto* list = picker->findChild<QListWidget*>(QStringLiteral("sealList"));
            QVERIFY(list);
            const QList<QListWidgetItem*> found = list->findItems(seal, Qt::MatchContains);
            QVERIFY(!found.isEmpty());
            list->scrollToItem(found.first());
            QVERIFY(fvXdoClick(list->viewport()->mapToGlobal(list->visualItemRect(found.first()).center())));
            shoot(picker);
            auto* ok = picker->findChild<QPushButton*>(QStringLiteral("dlgOK"));
            QVERIFY(ok);
            QVERIFY(fvXdoClick(ok->mapToGlobal(ok->rect().center())));
        },
        done);
}
