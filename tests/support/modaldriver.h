#pragma once

// Drives modal dialogs of the running program from a test: the next step runs once the dialog is
// up, inside its modal loop; text goes in as key clicks (ASCII) or as an input method's commit.

#include "settle.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

// Waits up to 10 s for `dlg` to be the application's active window, where keys and focus changes
// reach its fields. Not QWindow's "active": that also holds for a dialog while its parent window
// has the focus, and a field typed into then never reports its edit.
inline bool fvWaitForActiveDialog(QWidget* dlg)
{
    return QTest::qWaitFor([dlg] { return QApplication::activeWindow() == dlg; }, 10000);
}

// Runs `step` once the next modal dialog of type T is up, exposed and active: a field only
// reports its edit when it loses the keyboard focus, which an inactive window never gives it.
template <typename T>
void fvWhenShown(std::function<void(T*)> step)
{
    QTimer::singleShot(50, [step]() {
        T* dlg = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dlg = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr, 10000);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QVERIFY2(fvWaitForActiveDialog(dlg), "the dialog never became the active window");
        step(dlg);
    });
}

// Clicks the field and types text: Chinese arrives as a desktop input method's commit.
inline void fvTypeInto(QWidget* w, const QString& text)
{
    QTest::mouseClick(w, Qt::LeftButton);
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(w, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// Saves the widget's picture as <folder>/<name>.png once what it has queued has run.
inline bool fvShoot(QWidget* w, const QString& folder, const QString& name)
{
    fvSettle();
    return w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
