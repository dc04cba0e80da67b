#pragma once
// Waiting for the modal dialogs and pop-up menus of the program under real input (xdotool) by
// polling from the event loop, never by a wait that could end up inside their own loops.
#include "FVSignatureDlg.h"
#include "modaldriver.h"
#include "xinput.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

// Calls `step` from the event loop once `ready` answers a widget, asking every 50 ms for up to
// `tries` times; `gaveUp` runs when nothing came. Polling rather than waiting: a wait would spin
// the event loop, and a menu or dialog opened inside that spin would run its own loop on top of
// the wait, which then never ends.
template <typename T>
void whenReady(std::function<T*()> ready, std::function<void(T*)> step, int tries = 200,
               std::function<void()> gaveUp = nullptr)
{
    QTimer::singleShot(50, [ready, step, tries, gaveUp] {
        if (T* w = ready())
            step(w);
        else if (tries > 0)
            whenReady<T>(ready, step, tries - 1, gaveUp);
        else if (gaveUp)
            gaveUp();
        else
            qWarning("whenReady: nothing showed");
    });
}

// How far a dialog driven by whenShown came. The steps name where they are with at(); a step
// that fails closes the dialog, so that the command that opened it returns and the test can
// fail naming the step instead of waiting in the dialog's loop until it is killed.
struct ModalRun {
    QString step = QStringLiteral("waiting for the dialog to show");
    bool over = false;   // the steps have returned, or the dialog never showed
    bool failed = false; // a check failed in the steps, or the dialog never showed
    std::function<void()> onOver;

    void at(const QString& name) { step = name; }
    // Whether the steps ran through, waiting up to `ms` for their end; for QVERIFY2 with failure().
    bool succeeded(int ms = 60000)
    {
        return QTest::qWaitFor([this] { return over; }, ms) && !failed;
    }
    QByteArray failure() const
    {
        return (QStringLiteral("the dialog %1 at: ").arg(over ? "failed" : "did not finish") + step).toUtf8();
    }
};

// Runs `step` once the next modal dialog of type T is up, within about 30 s, and marks `run`
// over after it. No window manager runs on the test display, so nobody gives a new window the
// focus: the test gives it, as the user's first click on it would.
template <typename T>
void whenShown(std::function<void(T*)> step, ModalRun* run)
{
    run->step = ModalRun().step;
    run->over = run->failed = false;
    const auto end = [run](bool failed) {
        run->failed = failed;
        run->over = true;
        if (std::function<void()> then = std::move(run->onOver)) // may delete run
            then();
    };
    whenReady<T>(
        [] { return qobject_cast<T*>(QApplication::activeModalWidget()); },
        [step, run, end](T* dlg) {
            const QPointer<T> alive(dlg);
            const bool failedBefore = QTest::currentTestFailed();
            [&] {
                run->at(QStringLiteral("showing the dialog"));
                QVERIFY(QTest::qWaitForWindowExposed(dlg));
                run->at(QStringLiteral("giving the dialog the focus"));
                QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(dlg->winId())}));
                QVERIFY2(fvWaitForActiveDialog(dlg), "the dialog never became the active window");
                run->at(QStringLiteral("the first step"));
                step(dlg);
            }();
            // A failed step leaves the dialog up: closed, so that the test ends.
            if (alive && alive->isVisible() && !QMetaObject::invokeMethod(alive, "reject", Qt::QueuedConnection))
                alive->close();
            end(QTest::currentTestFailed() && !failedBefore);
        },
        600, [end] { end(true); });
}

// Runs `step` once the next modal dialog of type T is up, and sets `done` after it (not when the
// dialog never showed).
template <typename T>
void whenShown(std::function<void(T*)> step, bool* done)
{
    *done = false;
    auto* run = new ModalRun;
    run->onOver = [run, done] {
        *done = run->step != ModalRun().step;
        delete run;
    };
    whenShown<T>(step, run);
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
