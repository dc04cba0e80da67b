#pragma once
#include "FVDialog.h"

#include <QColor>
#include <QPixmap>

class FVDocument;
class FVDocViewScene;
class FVPageView;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;

// "防伪溯源": adds a near-white text mark (one of eighteen colour levels) to the document,
// to the running display or to print output, through the document's watermark manager.
// Its preview draws the mark on the first page.
class FVAntiFakeDialog : public FVDialog
{
    Q_OBJECT
public:
    // The scene is the parent and is not owned; a scene without a document adds nothing.
    explicit FVAntiFakeDialog(FVDocViewScene* scene);
    ~FVAntiFakeDialog() override;

    // A copy of the page image with the mark of `kind` (0 text) drawn on it.
    QPixmap drawPixData(int kind);

    float previewScale() const { return m_scale; }
    QColor markColor() const { return m_color; }

signals:
    void openTestFileClicked();

public slots:
    void slotOkClicked();
    void slotRedrawPeviewS(const QString& text);
    void slotRedrawPeview(int value);
    void slotWatermarkTypeChanged(int id);
    void slotTransChanged(int index);
    void slotSliderMoved(int value);
    void slotDrawColorChanged(int index);
    void slotPageRangeChanged(int index);
    void slotPixResize();

private:
    void createWindow();
    void initSetCtrl(QVBoxLayout& layout);
    void initPreviewCtrl(QVBoxLayout& layout);
    void createConnects();
    void initDlgData();
    void redraw();
    void takePageImage(QImage* image);

    QRadioButton* m_textKind = nullptr;
    QButtonGroup* m_kindGroup = nullptr;
    QWidget* m_settings = nullptr;
    QComboBox* m_content = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_level = nullptr;
    QComboBox* m_layout = nullptr;
    QSpinBox* m_angle = nullptr;
    QComboBox* m_hAlign = nullptr;
    QSpinBox* m_hOffset = nullptr;
    QComboBox* m_vAlign = nullptr;
    QSpinBox* m_vOffset = nullptr;
    QComboBox* m_pages = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_pageList = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_trans = nullptr;
    FVPageView* m_preview = nullptr;
    QPixmap m_pageImage;
    QPushButton* m_ok = nullptr;
    QPushButton* m_testFile = nullptr;
    FVDocument* m_doc = nullptr;
    FVDocViewScene* m_scene = nullptr;
    QColor m_color = QColor(253, 254, 255);
    float m_scale = 0.2f;
    int m_kind = 0;
};
