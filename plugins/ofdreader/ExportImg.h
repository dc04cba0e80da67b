#pragma once
#include "FVDialog.h"

class FVFixedChildFrame;
class QLineEdit;

// Exports the images embedded in a window's document to a folder.
class ExportImg : public FVDialog
{
    Q_OBJECT
public:
    explicit ExportImg(FVFixedChildFrame* frame);

    void setSavePath(const QString& folder);

public slots:
    void accept() override;

private:
    FVFixedChildFrame* m_frame;
    QLineEdit* m_folder = nullptr;
};
