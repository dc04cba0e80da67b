// Commands whose dialogs and tools come with the signing, verifying, page-mark, annotation and
// document-property work of the window. Each is reachable now and does nothing yet.
#include "OfdChildFrame.h"

void OfdChildFrame::triggeredSignStamp() {}
void OfdChildFrame::triggeredCrossSignStamp() {}
void OfdChildFrame::onUsedSignMenuEvent() {}
void OfdChildFrame::onStartUseSign(int pageno, QPoint pos, void* annot, stMakeSealData sealData)
{
    Q_UNUSED(pageno)
    Q_UNUSED(pos)
    Q_UNUSED(annot)
    Q_UNUSED(sealData)
}
void OfdChildFrame::onSignFinished() {}
void OfdChildFrame::onRightSignMenuEvent() {}
void OfdChildFrame::onRightSignMenu(QPoint pos, QString providerName, bool isLast)
{
    Q_UNUSED(pos)
    Q_UNUSED(providerName)
    Q_UNUSED(isLast)
}
void OfdChildFrame::onVeritySignatureFail(QString message)
{
    Q_UNUSED(message)
}
void OfdChildFrame::onAddSignatureFail(QString message)
{
    Q_UNUSED(message)
}
void OfdChildFrame::onAddSignatureSuccess(QString sealName)
{
    Q_UNUSED(sealName)
}
void OfdChildFrame::onDeleteSignatureSuccess(QString sealName)
{
    Q_UNUSED(sealName)
}
void OfdChildFrame::onVeritySignatureSuccess(QString sealName, bool valid)
{
    Q_UNUSED(sealName)
    Q_UNUSED(valid)
}

void OfdChildFrame::on_appmenu_docEncrypt_clicked() {}

void OfdChildFrame::triggeredWatermarkDialog() {}
void OfdChildFrame::triggeredAntiFakeDialog() {}
void OfdChildFrame::triggeredWatermarkMngDialog() {}
void OfdChildFrame::triggeredChapter() {}
void OfdChildFrame::triggeredPreSeal() {}
void OfdChildFrame::triggeredStamp() {}
void OfdChildFrame::triggeredAffix() {}

void OfdChildFrame::createAnnotMenu() {}
void OfdChildFrame::triggeredAnnotPanel(int index)
{
    Q_UNUSED(index)
}
void OfdChildFrame::onDelAnnotMenuEvent() {}
void OfdChildFrame::onAnnotPropSettingMenuEvent() {}
void OfdChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    Q_UNUSED(pos)
    Q_UNUSED(type)
}
void OfdChildFrame::onAddLinkAnnot(QVector<QPoint> points, int page)
{
    Q_UNUSED(points)
    Q_UNUSED(page)
}
