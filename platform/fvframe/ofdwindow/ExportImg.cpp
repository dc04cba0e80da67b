/*
 * Sets up the image export dialog and, on OK, hands path and page range to the frame; children
 * must exist before connectSlotsByName() looks for them.
 */
#include "ExportImg.h"
#include "FVFixedChildFrame.h"

#include <QFileInfo>

ExportImg::ExportImg(FVFixedChildFrame* frame) : FVExportDlgBase(frame)
{
    setObjectName(QStringLiteral("ExportImg"));
    setWindowTitle(tr("导出图片资源"));
    buildForm(nullptr, 480, 345, 251);
    QMetaObject::connectSlotsByName(this);
}

void ExportImg::on_dlgOK_clicked()
{
    if (!readyToStart())
        return;
    setWrittenTo(QFileInfo(savePath()).absoluteFilePath());
    startTask(m_frame->startExportImgResource(savePath(), pageRange()));
}
