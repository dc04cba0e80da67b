#pragma once

// What the program tests of one reader window share: the desktop frame shown on the test
// display with one document open, its ribbon controls, real clicks and screenshots.

#include <QString>
#include <QTemporaryDir>

class FVFixedChildFrame;
class FVFrame;
class QWidget;

class ReaderWindowTest {
protected:
    // Shows a new frame at 1280 x 900 and opens `path` in it with its first pages rendered;
    // screenshots go to the folder `shots` names. Ends the calling test function on a failed step.
    void openWindow(const QString& path, const QString& shots);
    // Deletes the frame and its windows.
    void closeFrame();

    // The content widget of the ribbon control `id`; null when the ribbon has no such control.
    QWidget* content(const QString& id) const;
    // A real button press on the X server at the widget's centre.
    void clickAt(QWidget* w, int button = 1);
    // Saves the frame as `name`.png once the view has rendered.
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};
