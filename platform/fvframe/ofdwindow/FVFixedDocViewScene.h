#pragma once
#include "FVDocViewScene.h"

#include <QPointF>

class FVFixedChildFrame;
class FVFixedDocEditScene;
class FVMainWindow;
class HWWacom;
class QShortcut;

// The OFD page view.
class FVFixedDocViewScene : public FVDocViewScene
{
    Q_OBJECT
public:
    FVFixedDocViewScene(FVMainWindow* mainWindow, FVFixedChildFrame* window, QWidget* parent);
    ~FVFixedDocViewScene() override;

    void loadDoc(FVDocument* doc) override;
    // Makes the tool current and arms it through the base view.
    void setTool(int tool) override;
    // The page area's menu, built for this request only; the entries the window carries out
    // leave as rightContextMenu(n). Nothing without a document.
    void createContextMenu() override;
    // Ctrl+C: in the move tool the visible tool tip's text goes to the clipboard; other tools copy
    // as the base view does.
    void copyShortCut() override;
    // Shows, replaces or hides the tool tip for a request at pos (viewport pixels): the pointer
    // readout, or with tool 1 the annotation under the pointer. Nothing over no page.
    void showCoordinate(QPoint pos);
    // The readout's six CR LF lines: pointer pos, page, view position on the page (pixels), page
    // position (page units and millimetres) and the page's area in content pixels.
    static QString readoutText(const QPoint& pos, int page, const QPoint& viewPagePos, const QPointF& pagePos,
                               const QPointF& mmPos, const QRect& area);

    // Replays a handwriting recorded on another canvas onto page pageNo: points "x,y,p;..."
    // scaled by width/sourceWidth and height/sourceHeight (1 for a zero target), offset by
    // (x, y) view pixels from the page's shown top left; one handwriting annotation with the
    // current pen settings. False for page < 1, no document, a zero source size with a
    // non-zero target, or no valid point.
    bool insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                           int penWidth, const QString& points);

    // Handwriting mode: the annotation tool, a document and the handwriting annotation type.
    bool isHandWritingMode() const;
    HWWacom* wacom() const { return m_wacom; }
    // The in-place editing overlay over the viewport; shown under tools 35 and 36.
    FVFixedDocEditScene* editScene() const { return m_editScene; }
    // Ends the overlay's open edit, writing it back; false (the user told) when it could not be.
    bool finishEdit();

    // The application's main window the view was made with (not the document window).
    FVMainWindow* getMainFrame() const { return m_mainWindow; }
    FVFixedChildFrame* childFrame() const { return m_window; }
    FVMainWindow* mainWindow() const { return m_mainWindow; }

public slots:
    // Commits the pen worker's strokes as one handwriting annotation on its page.
    void wacomFinished();
    // Clears every print area of the document and redraws.
    void clearPrintArea();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QColor backgroundColor() const override;
    void tabletEvent(QTabletEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    bool viewportEvent(QEvent* e) override;

private:
    enum class PenRoute { Base, Nothing, Pen };
    // Where pointer input goes now: the base view, nowhere (no document) or the pen worker.
    PenRoute penRoute() const;
    // Tells the desktop's touch daemon to take the stylus (true) or give it back; no reply awaited.
    void setStylusEnabled(bool on);
    // The pen part of a tool change (mouse tracking and the stylus).
    void penToolChanged();
    // Creates the hidden editing overlay with its scene.
    void createEditScene();
    // Shows and fills the overlay under the editing tools, clears and hides it otherwise.
    void editToolChanged();
    // Every write of `doc` first ends the overlay's open edit.
    void gateWritesOnEdit(FVDocument* doc);

    HWWacom* m_wacom = nullptr;
    bool m_annotEndRequested = false;
    bool m_stylusArmed = false; // handwriting mode when the pen part of the tool was last set
    FVMainWindow* m_mainWindow;
    FVFixedChildFrame* m_window;
    QShortcut* m_copyShortcut = nullptr;
    FVFixedDocEditScene* m_editScene = nullptr;
};
