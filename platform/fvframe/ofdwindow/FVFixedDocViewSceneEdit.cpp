// The page view's side of in-place editing: the overlay follows the tool and the viewport.
#include "FVFixedDocEditScene.h"
#include "FVFixedDocViewScene.h"
#include "FVDocument.h"

#include <QGraphicsScene>
#include <QResizeEvent>

void FVFixedDocViewScene::createEditScene()
{
    m_editScene = new FVFixedDocEditScene(m_window, this);
    auto* scene = new QGraphicsScene(this);
    // Frames are rebuilt at every scroll step: an index would cost more to keep than it saves.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_editScene->setScene(scene);
    m_editScene->setGeometry(viewport()->geometry());
    m_editScene->hide();
}

void FVFixedDocViewScene::gateWritesOnEdit(FVDocument* doc)
{
    if (doc)
        doc->setWriteGate(this, [this] { return finishEdit(); });
}

bool FVFixedDocViewScene::finishEdit()
{
    return !m_editScene || m_editScene->finishEdit();
}

void FVFixedDocViewScene::editToolChanged()
{
    if (!m_editScene)
        return;
    const int t = tool();
    if (t == 35 || t == 36) {
        m_editScene->loadGroup();
        m_editScene->show();
        m_editScene->raise();
        m_editScene->viewport()->setCursor(t == 35 ? Qt::ArrowCursor : Qt::IBeamCursor);
    } else {
        m_editScene->clearGroup();
        m_editScene->hide();
    }
}

void FVFixedDocViewScene::resizeEvent(QResizeEvent* e)
{
    FVDocViewScene::resizeEvent(e);
    if (m_editScene) {
        m_editScene->endEdit(0);
        m_editScene->setGeometry(viewport()->geometry());
    }
}
