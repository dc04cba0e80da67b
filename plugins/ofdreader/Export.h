#pragma once
#include "FVExportDlgBase.h"

class QComboBox;

// Exports the pages of a window's document (all, the current one or a range) into a folder as
// OFD, PDF, text or page images at a chosen resolution.
class Export : public FVExportDlgBase
{
    Q_OBJECT
public:
    explicit Export(FVFixedChildFrame* frame);

public slots:
    void on_typeCombo_currentIndexChanged(int position);
    void on_dlgOK_clicked();

private:
    QComboBox* m_typeCombo = nullptr;
    QComboBox* m_DPICombo = nullptr;
};
