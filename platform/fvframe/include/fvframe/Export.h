#pragma once
#include "FVExportDlgBase.h"

#include <QList>

class QComboBox;

// Exports the pages of a window's document (all, the current one or a range) into a folder as
// OFD, PDF, text or page images at a chosen resolution.
class Export : public FVExportDlgBase
{
    Q_OBJECT
public:
    // Type codes: 0 OFD, 1 PDF, 2 TXT, 3 JPG, 4 PNG, 5 BMP, 6 TIFF.
    explicit Export(FVFixedChildFrame* frame);
    // The type list offers `typeCodes` in that order.
    Export(FVFixedChildFrame* frame, const QList<int>& typeCodes);

public slots:
    void on_typeCombo_currentIndexChanged(int position);
    void on_dlgOK_clicked();

private:
    // The type code of a list entry; -1 out of range.
    int typeCodeAt(int entry) const;

    QList<int> m_typeCodes;
    QComboBox* m_typeCombo = nullptr;
    QComboBox* m_DPICombo = nullptr;
};
