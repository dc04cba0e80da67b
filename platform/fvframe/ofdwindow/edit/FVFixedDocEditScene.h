#pragma once
#include <QGraphicsView>
#include <QList>
#include <QString>

class FVFixedChildFrame;
class FVFixedDocViewScene;
class FVFixedDocEditScenePrivate;

// The transparent overlay over the OFD page view's viewport that carries the object frames and
// the in-place editors under the editing tools. The page view creates it, owns it and shows it.
class FVFixedDocEditScene : public QGraphicsView
{
    Q_OBJECT
public:
    // `view` is also the widget parent; `frame` is the OFD window (not owned).
    FVFixedDocEditScene(FVFixedChildFrame* frame, FVFixedDocViewScene* view);
    ~FVFixedDocEditScene() override;

    // Binds to the window's ribbon loader and the document's zoom and rotation signals (each
    // once however often it runs) and, under an editing tool, builds the frames of the shown pages.
    void loadGroup();
    // Ends the edit in progress (writing it back) and removes every frame and editor.
    void clearGroup();
    // 0 ends the open edit and writes it back; any other value only takes the editing tabs off.
    void endEdit(int mode);
    // Every road that writes or leaves the document calls this first: ends the open edit and
    // writes it back. False, the user told and the editor left open, when the typed text could
    // not be written; true when nothing is open.
    bool finishEdit();

    FVFixedDocEditScenePrivate* d_func() const { return d; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Hidden with its page view (another document's tab is shown): the open edit ends.
    void hideEvent(QHideEvent* e) override;
    // Before the page view paints, the frames follow a move it made without a scroll signal
    // (a jump to a page); an open edit then ends as on a scroll.
    bool eventFilter(QObject* watched, QEvent* e) override;

public slots:
    void onRibbonControlEvent(QObject* control, QString eventName, QList<void*> values);
    void onDocViewHscrollBarChange(int value);
    void onDocViewVscrollBarChange(int value);
    void onScaleChanged(float scale);
    void onRotateChanged(int degrees);
    void onEditTxtChanged();
    void onCursorPositionChanged();

private:
    FVFixedDocEditScenePrivate* d;
};
