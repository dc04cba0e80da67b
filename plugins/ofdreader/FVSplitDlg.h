#pragma once
#include "FVBatchFileDlg.h"

class QSpinBox;

// Batch split: each listed file into parts of a chosen number of pages, in its own format.
class FVSplitDlg : public FVBatchFileDlg
{
    Q_OBJECT
public:
    // format 0 OFD, 4 PDF, 5 PNG, 6 JPG chooses the add-file filter; the active window's saved
    // local document is listed in advance.
    FVSplitDlg(FVMainWindow* mainWindow, int format);

    void setPagesPerPart(int pages);

protected:
    bool runOn(const QString& file, QString* error) override;

private:
    QSpinBox* m_pages = nullptr;
};
