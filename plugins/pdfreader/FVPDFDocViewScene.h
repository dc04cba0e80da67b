#pragma once
#include "FVDocViewScene.h"

#include <QColor>
#include <QMap>
#include <QVariant>

class FVMainWindow;
class QMenu;

// The page view of the PDF window: the framework view with the PDF window's context menu,
// whose entries follow the host's "ToolEnabled" map as the window last handed it.
class FVPDFDocViewScene : public FVDocViewScene
{
    Q_OBJECT
public:
    FVPDFDocViewScene(FVMainWindow* mainWindow, QWidget* parent);

    // The colour around the pages; an invalid colour keeps the style's.
    void setBgColor(const QColor& color);
    // Control id → value; a context-menu entry governed by an id is enabled only for 1.
    void updateToolEnabled(const QMap<QString, QVariant>& toolEnabled);
    QMap<QString, QVariant> toolEnabled() const { return m_toolEnabled; }
    // Writes a copy of the document to `path`; false without a document or when the write fails.
    bool saveWithDispMask(const QString& path);

    // The context menu of the page area, owned by `owner`; its entries report their numbers
    // through rightContextMenu(int).
    QMenu* buildContextMenu(QWidget* owner);
    // The style sheet of the PDF window's context menus.
    static QString menuStyle();
    void createContextMenu() override;

private:
    FVMainWindow* m_mainWindow;
    QMap<QString, QVariant> m_toolEnabled;
};
