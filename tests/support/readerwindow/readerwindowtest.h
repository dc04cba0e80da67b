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
    // A real click on the ribbon tab `text`, checked to be the current tab after.
    void selectTab(const QString& text);
    // Saves the frame as `name`.png once the view has rendered.
    void shot(const QString& name);

    // From page 1 of a document of `pages` pages, real clicks on "下一页", "最后一页" and zoom in,
    // each checked on the page field, the view and the zoom box; shots 1 to 3.
    void pageAndZoomByClicks(int pages);
    // The view's context menu opened under the pointer: "复制超链接", the entry after "全屏显示",
    // puts on the clipboard a link that opens `path`; saves the shot `name`.
    void copyLinkFromContextMenu(const QString& path, const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};
