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

    FVFixedChildFrame* getMainFrame() const { return m_window; }
    FVMainWindow* mainWindow() const { return m_mainWindow; }

private:
    FVMainWindow* m_mainWindow;
    FVFixedChildFrame* m_window;
    QShortcut* m_copyShortcut = nullptr;
};
