#pragma once
#include "FVDialog.h"

class FVFixedChildFrame;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Exports the pages of a window's document (all, the current one or a range) to a folder as
// OFD, PDF or page images.
class Export : public FVDialog
{
    Q_OBJECT
public:
    explicit Export(FVFixedChildFrame* frame);

    // Presets the page range ("1,3,4") and chooses it.
    void setPageArea(const QString& range);
    QString pageArea() const;
    void setSavePath(const QString& folder);
    void setType(const QString& type);

public slots:
    void accept() override;

private:
    QString selectedRange() const;

    FVFixedChildFrame* m_frame;
    QComboBox* m_type = nullptr;
    QComboBox* m_dpi = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_current = nullptr;
    QRadioButton* m_assign = nullptr;
    QLineEdit* m_range = nullptr;
    QLineEdit* m_folder = nullptr;
};
