// The page area's context menu of the OFD page view: the shared page menu, built afresh for
// every request, with the OFD's clearing entries.
#include "FVChildFrame.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QVariantMap>

#include <memory>

void FVFixedDocViewScene::createContextMenu()
{
    FVDocument* doc = getDoc();
    if (!doc)
        return;
    // A missing or non-map setting reads as an empty map: every entry stays enabled.
    const QVariantMap toolEnabled =
        m_mainWindow
            ? m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ToolEnabled")}).toMap()
            : QVariantMap();
    FVChildFrame* active = m_mainWindow ? m_mainWindow->activeMdiChild() : nullptr;

    // The OFD adds clearing the annotations (entry 11) and the print areas, which the view
    // clears itself.
    auto* clearAnnots = new QAction(tr("清空全部批注"), this);
    clearAnnots->setEnabled(doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool()
                            && doc->getDocProperty(QStringLiteral("PermsAnnot"), -1, true).toBool());
    connect(clearAnnots, &QAction::triggered, this, [this] { emit rightContextMenu(11); });
    auto* clearPrintAreas = new QAction(tr("清空区域打印"), this);
    connect(clearPrintAreas, &QAction::triggered, this, &FVFixedDocViewScene::clearPrintArea);

    // The menu owns everything of this request, so that closing it leaves nothing behind.
    std::unique_ptr<QMenu> menu(buildPageMenu(this, toolEnabled, active && (active->titleSupportFlag() & 0x10),
                                              {clearAnnots, clearPrintAreas}));
    FVExecMenu(menu.get(), QCursor::pos());
}
