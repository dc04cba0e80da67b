/*
 * Handles mouse and key input for the package view: dragging the pages, noticing signatures under
 * the pointer and placing a seal. The current tool decides what a press or a move does, and moves
 * outside a drag switch between ToolMove and ToolSignHover. A dragPos of (0, 0) stands for no drag
 * in progress. Mouse positions go from the viewport to the whole column, then to the page and its
 * units, before the document or its signatures are asked.
 */
#include "OPGScene.h"
#include "OPGScenePrivate.h"

#include "FVDocViewTools.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "OESPluginManager.h"
#include "OESRecords.h"
#include "OESUtil.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace {

// Looks texts up under the OPGScene context for code that is not a member of that class.
QString tr(const char* text)
{
    return QCoreApplication::translate("OPGScene", text);
}

}

// Sets the tool from what lies under the pointer and returns true only over a signature. Off the
// pages, or without signatures to ask, it falls back to ToolMove.
bool OPGScenePrivate::updateMousePointer(QMouseEvent* event)
{
    const int page = pageNoByPos(event->pos());
    OPGSignManager* signs = doc ? doc->signManager() : nullptr;
    if (page <= 0 || !signs) {
        q->setTool(OPGScene::ToolMove);
        return false;
    }
    // Adding the scroll values gives the position in the whole column. At y 200 with the column
    // scrolled by 1500 that is 1700; on a page starting at 1210 it is 490 view pixels down, or 245
    // page units at scale 2.
    const QPoint content = event->pos() + QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    const QPointF unit = viewToPage(page, QPointF(content - pageRects.value(page).topLeft()));
    if (signs->hasSign(page, QPointF(qRound(unit.x()), qRound(unit.y())), true)) {
        q->setTool(OPGScene::ToolSignHover);
        return true;
    }
    q->setTool(OPGScene::ToolMove);
    return false;
}

void OPGScenePrivate::handleMouseMoveEvent(QMouseEvent* event)
{
    if (tool == OPGScene::ToolMove && dragPos != QPoint(0, 0)) {
        // The content follows the pointer: moving it up by 10 raises the scroll value by 10.
        // dragPos is then moved along, so each event adds only its own step.
        q->horizontalScrollBar()->setValue(q->horizontalScrollBar()->value() + dragPos.x() - event->pos().x());
        q->verticalScrollBar()->setValue(q->verticalScrollBar()->value() + dragPos.y() - event->pos().y());
        dragPos = event->pos();
    } else if (tool == OPGScene::ToolSealPlace) {
        // A repaint is enough, since OPGScene::paintEvent reads the cursor position itself.
        q->viewport()->update();
    } else {
        updateMousePointer(event);
    }
}

void OPGScenePrivate::handleMousePressEvent(QMouseEvent* event)
{
    switch (tool) {
    case OPGScene::ToolMove:
        dragPos = event->pos();
        q->setTool(OPGScene::ToolMove);
        break;
    case OPGScene::ToolSignHover: {
        const int page = pageNoByPos(event->pos());
        OPGSignManager* signs = doc ? doc->signManager() : nullptr;
        if (page <= 0 || !signs)
            return;
        const QPoint content = event->pos() + QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
        const QPointF unit = viewToPage(page, QPointF(content - pageRects.value(page).topLeft()));
        const QPoint point(qRound(unit.x()), qRound(unit.y()));
        // Tested again for the press itself, as the tool only tells what the last move found.
        if (signs->hasSign(page, point, true)) {
            // Ends any drag, so that moves after the menu do not pan the page.
            dragPos = QPoint(0, 0);
            emit q->rightSignMenu(event->globalPos(), signs->getProviderName(page, point, true));
        }
        break;
    }
    case OPGScene::ToolSealPlace:
        placeSeal(event);
        break;
    default:
        break;
    }
}

// Places the chosen seal centred on the click, then saves the document. A right click or a click
// off the pages ends the placing without a signature.
void OPGScenePrivate::placeSeal(QMouseEvent* event)
{
    // Sent before any check, so placing ends whatever the outcome. sealPixmap, sealIndex and scale
    // are read further down, so a directly connected handler must leave them intact.
    emit q->signFinished();
    const int page = pageNoByPos(event->pos());
    if (event->button() == Qt::RightButton || page <= 0 || !doc)
        return;
    // A separator page belongs to no document of the package: nothing there can carry a seal.
    if (doc->isSectionPage(page)) {
        FVMessageBox::information(q, tr("提示"), tr("分隔页不属于任何文件，不能签章。请在文件的页面上签章。"), 1024, 1);
        return;
    }
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    OES::stOESInfo* component = oes->currentOES();
    const QPoint content = event->pos() + QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    const QPointF c = viewToPage(page, QPointF(content - pageRects.value(page).topLeft()));
    // The preview is in view pixels, so dividing by the scale gives page units: 240 pixels at
    // scale 2 are 120 units, and the rectangle starts 60 units left of the click before it is
    // converted to millimetres.
    const int sw = qRound(sealPixmap.width() / scale);
    const int sh = qRound(sealPixmap.height() / scale);
    const QRectF rect(doc->pxConvertToMM(float(c.x() - sw * 0.5)), doc->pxConvertToMM(float(c.y() - sh * 0.5)),
                      doc->pxConvertToMM(sw), doc->pxConvertToMM(sh));
    stSeal* seal = nullptr;
    oes->getSealImage(sealIndex, &seal, nullptr);
    if (!seal)
        return;
    OPGSignManager* signs = doc->signManager();
    // An empty text means success; a missing signature manager is reported like a failed signing.
    const QString error = signs ? signs->addSignature(page, rect, component ? component->funcTable : nullptr,
                                                      QByteArray::fromStdString(seal->sealId))
                                : tr("签章失败");
    if (!error.isEmpty()) {
        doc->changeDocStatus(true);
        FVMessageBox::information(q, tr("提示"), error, 1024, 1);
    } else {
        // Success is announced only once the save has worked.
        if (doc->save(QString()))
            emit q->addSignatureSuccess(OES::util_decode_text(QByteArray::fromStdString(seal->sealName)));
        else {
            doc->changeDocStatus(true);
            FVMessageBox::information(q, tr("提示"), tr("保存失败!"), 1024, 1);
        }
        // Needed after a failed save too, because the signature has already been added to the
        // page.
        updateView(page, page);
    }
    oes->oesLogOut();
    // Comes last because the seal's id and name are read above; failed and successful signings
    // both arrive here.
    OES::freeSeal(seal);
}

void OPGScene::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only during full-screen reading; otherwise it goes to the base class like
    // other keys.
    if (event->key() == Qt::Key_Escape && isFullScreenRead()) {
        exitFullScreenRead();
        event->accept();
        return;
    }
    FVDocColumnView::keyPressEvent(event);
}
