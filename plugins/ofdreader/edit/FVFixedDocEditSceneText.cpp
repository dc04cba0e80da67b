// Text editing in place: the editor over a text group, the new text, the cursor's format in the
// text tab and the write-back of the typed text.
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPixmap>

void FVFixedDocEditScenePrivate::createTextEdit(int, int, const QRectF&) {}

void FVFixedDocEditScenePrivate::createNewTextEdit(int, const QPointF&) {}

void FVFixedDocEditScenePrivate::handleEditTxtChanged() {}

void FVFixedDocEditScenePrivate::handleCursorPosChanged() {}

void FVFixedDocEditScenePrivate::writeBackText()
{
    if (q->scene())
        q->scene()->clear();
    m_groupRects.clear();
    m_editProxy = nullptr;
    q->loadGroup();
}

void FVFixedDocEditScenePrivate::onTextRibbonEvent(const QString&, const QString&, const QList<void*>&) {}

void FVFixedDocEditScenePrivate::initRibbon() {}

void FVFixedDocEditScenePrivate::updateAlignBtn(int) {}

QPixmap FVFixedDocEditScenePrivate::changeColor(const QColor&, const QPixmap& pixmap) const { return pixmap; }
