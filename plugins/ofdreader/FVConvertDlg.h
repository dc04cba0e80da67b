#pragma once
#include "FVBatchFileDlg.h"

class QComboBox;

// Batch conversion between OFD, PDF and images. Format codes: 0 OFD, 4 PDF, 5 PNG, 6 JPG.
class FVConvertDlg : public FVBatchFileDlg
{
    Q_OBJECT
public:
    // Preset to the kind of the pair (the first kind when the pair is not offered); the active
    // window's saved local document of type `source` is listed in advance.
    FVConvertDlg(FVMainWindow* mainWindow, int source, int target);

    // The chosen kind, 0 (OFD to PDF) to 9 (JPG to PDF); its pair of format codes.
    int kind() const;
    int sourceFormat() const;
    int targetFormat() const;

protected:
    bool runOn(const QString& file, QString* error) override;

private:
    void onKindChanged();

    QComboBox* m_kind = nullptr;
};
