// Commands whose dialogs and tools come with the signing, verifying, page-mark, annotation and
// document-property work of the window. Each is reachable now and does nothing yet.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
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


bool OfdChildFrame::ShowSignDlg(int) { return false; }
int OfdChildFrame::CreateSignature(int, const QString&, int, int, const QString&, const QString&) { return 0; }
bool OfdChildFrame::SeriesSignature(int, int, int, const QString&, int, const QString&, const QString&)
{
    return false;
}
bool OfdChildFrame::FastSeriesSignature(int, int, int, const QString&, int, const QString&, const QString&, int)
{
    return false;
}
int OfdChildFrame::CreateStraddleSignature(int, const QString&, const QString&, int, int, const QString&,
                                           const QString&)
{
    return 0;
}
bool OfdChildFrame::DestroySignature() { return false; }
QString OfdChildFrame::SignatureItem(int) { return QString(); }
