#include "FVFixedDocViewScene.h"
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "HWWacom.h"

#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>

FVFixedDocViewScene::FVFixedDocViewScene(FVMainWindow* mainWindow, FVFixedChildFrame* window, QWidget* parent)
    : FVDocViewScene(parent), m_mainWindow(mainWindow), m_window(window)
{
    connect(this, &FVDocViewScene::contextMenu, this, &FVFixedDocViewScene::createContextMenu);
    m_wacom = new HWWacom(this);
    connect(m_wacom, &HWWacom::wacomFinished, this, &FVFixedDocViewScene::wacomFinished);
    m_copyShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), this);
    connect(m_copyShortcut, &QShortcut::activated, this, &FVFixedDocViewScene::copyShortCut);
    connect(m_copyShortcut, &QShortcut::activatedAmbiguously, this, &FVFixedDocViewScene::copyShortCut);
    createEditScene();
    // Each tile walks the page's whole content: a screen is drawn from few tiles a page wide
    // and a screen high, as in the PDF view, so the first screen walks it once or twice.
    setTileSize(QSize(2048, 1024));
}

FVFixedDocViewScene::~FVFixedDocViewScene() = default;

void FVFixedDocViewScene::loadDoc(FVDocument* doc)
{
    FVDocViewScene::loadDoc(doc);
    gateWritesOnEdit(doc);
}

void FVFixedDocViewScene::setTool(int tool)
{
    // The base arms the tool even when it stays the same (a new seal record, a new image).
    const int old = FVDocViewScene::tool();
    FVDocViewScene::setTool(tool);
    // Another annotation type under the same tool may take the stylus or give it back.
    if (old != FVDocViewScene::tool() || isHandWritingMode() != m_stylusArmed)
        penToolChanged();
    editToolChanged();
}

bool FVFixedDocViewScene::insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth,
                                            int sourceHeight, int penWidth, const QString& points)
{
    return m_wacom && m_wacom->insertHandWriting(pageNo, x, y, width, height, sourceWidth, sourceHeight, penWidth,
                                                 points);
}
