#include "FVFixedDocViewScene.h"

#include <QKeySequence>
#include <QShortcut>

FVFixedDocViewScene::FVFixedDocViewScene(FVMainWindow* mainWindow, FVFixedChildFrame* window, QWidget* parent)
    : FVDocViewScene(parent), m_mainWindow(mainWindow), m_window(window)
{
    connect(this, &FVDocViewScene::contextMenu, this, &FVFixedDocViewScene::createContextMenu);
    m_copyShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), this);
    connect(m_copyShortcut, &QShortcut::activated, this, &FVFixedDocViewScene::copyShortCut);
    connect(m_copyShortcut, &QShortcut::activatedAmbiguously, this, &FVFixedDocViewScene::copyShortCut);
}

FVFixedDocViewScene::~FVFixedDocViewScene() = default;

void FVFixedDocViewScene::loadDoc(FVDocument* doc)
{
    FVDocViewScene::loadDoc(doc);
}

void FVFixedDocViewScene::setTool(int tool)
{
    // The base arms the tool even when it stays the same (a new seal record, a new image).
    FVDocViewScene::setTool(tool);
}
