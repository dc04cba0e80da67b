#pragma once
#include "FVDocViewScene.h"

class FVFixedChildFrame;
class FVMainWindow;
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
    // The view's own context menu; the entries the window carries out leave as rightContextMenu(n).
    void createContextMenu() override;

    // Replays a handwriting recorded on another canvas onto page pageNo: points "x,y,p;..."
    // scaled by width/sourceWidth and height/sourceHeight (1 for a zero target), offset by
    // (x, y) view pixels from the page's shown top left; one handwriting annotation with the
    // current pen settings. False for page < 1, no document, a zero source size with a
    // non-zero target, or no valid point.
    bool insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                           int penWidth, const QString& points);

    // The application's main window the view was made with (not the document window).
    FVMainWindow* getMainFrame() const { return m_mainWindow; }
    FVFixedChildFrame* childFrame() const { return m_window; }
    FVMainWindow* mainWindow() const { return m_mainWindow; }

private:
    FVMainWindow* m_mainWindow;
    FVFixedChildFrame* m_window;
    QShortcut* m_copyShortcut = nullptr;
};
