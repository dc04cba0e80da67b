#pragma once
#include "FVExportDlgBase.h"

// Writes the images embedded in the pages of a window's document (all, the current one or a
// range) into a folder.
class ExportImg : public FVExportDlgBase
{
    Q_OBJECT
public:
    explicit ExportImg(FVFixedChildFrame* frame);

public slots:
    void on_dlgOK_clicked();
};
