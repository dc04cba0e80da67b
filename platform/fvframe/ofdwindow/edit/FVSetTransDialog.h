#pragma once
#include "FVDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// Asks for an image's transparency in whole percent (0 opaque, 100 invisible) with a slider and a
// list of tens; the result is an opacity.
class FVSetTransDialog : public FVDialog
{
    Q_OBJECT
public:
    // `transparency` is the object's current transparency in percent, shown as it is.
    FVSetTransDialog(QWidget* parent, int transparency);
    ~FVSetTransDialog() override;

    // The chosen opacity, (100 − transparency) / 100.
    float getTrasValue() const;
    // False while the user has not moved the slider or chosen from the list.
    bool isChanged() const { return m_changed; }

public slots:
    void slotOkClicked();
    void setTransIndex(int nValue);
    void setTransValue(int nIndex);

private:
    void buildWindow();

    QPushButton* m_okButton = nullptr;
    QLabel* m_label = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_combo = nullptr;
    int m_trans;
    bool m_changed = false;
};
