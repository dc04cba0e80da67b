#pragma once
#include "FVDialog.h"
#include "FVDocRecords.h"

#include <QColor>
#include <QPixmap>

class FVDocViewScene;
class FVDocument;
class FVPageView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;

// Composes a text or picture watermark for the scene's document and adds it through the
// document's watermark manager, with a live preview of page 1.
class FVWaterMarkDialog : public FVDialog
{
    Q_OBJECT
public:
    // The scene is the parent and is not owned; null gives a dialog that adds nothing.
    explicit FVWaterMarkDialog(FVDocViewScene* scene);
    ~FVWaterMarkDialog() override;

    // A copy of the bare page-1 thumbnail with the watermark of `kind` (0 text, 1 picture)
    // drawn as the controls stand; null without a thumbnail.
    QPixmap drawPixData(int kind);
    // The grid rectangle covering a page of pageSize turned by angle (see the manager's tiledRect).
    void getTiledPageRectAfterRotate(const QSize& pageSize, float stepX, float stepY, int angle, float& x, float& y,
                                     float& w, float& h);
    float previewScale() const { return m_previewScale; }
    QColor currentColour() const { return m_curColour; }
    const QPixmap& pagePixmap() const { return m_pagePixmap; }

private slots:
    void slotOkClicked();
    void slotLoadBtnClicked();
    void slotRedrawPeviewS(QString);
    void slotRedrawPeview(int);
    void slotWatermarkTypeChanged(int id);
    void slotTransChanged(int);
    void slotSliderMoved(int);
    void slotDrawColorChanged(int);
    void slotPageRangeChanged(int);
    void slotPixResize();
    void slotTileChanged();
    void slotTypeChanged(int index);

private:
    void createWindow();
    void initSetCtrl(QVBoxLayout& column);
    void initPreviewCtrl(QVBoxLayout& column);
    void initDlgData();
    void createConnects();
    void refreshPreview();
    void setThumbnail(float scale);
    QWidget* newRow(QWidget* group, QVBoxLayout* into, const QString& caption);
    stWatermarkParam recordFromControls(int kind) const;
    QPixmap drawText(QPixmap page);
    QPixmap drawPicture(QPixmap page);

    int m_curKind = 0;
    QPixmap m_picture;
    QPixmap m_pagePixmap;
    FVDocument* m_doc = nullptr;
    FVDocViewScene* m_scene = nullptr;
    QColor m_curColour;
    float m_previewScale = 0.2f;

    QRadioButton* m_textKind = nullptr;
    QRadioButton* m_pictureKind = nullptr;
    QButtonGroup* m_kindGroup = nullptr;
    QCheckBox* m_textTile = nullptr;
    QCheckBox* m_pictureTile = nullptr;
    QWidget* m_textGroup = nullptr;
    QWidget* m_pictureGroup = nullptr;
    QComboBox* m_content = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_colour = nullptr;
    QComboBox* m_textLayout = nullptr;
    QSpinBox* m_textAngle = nullptr;
    QComboBox* m_textH = nullptr;
    QSpinBox* m_textX = nullptr;
    QComboBox* m_textV = nullptr;
    QSpinBox* m_textY = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_percent = nullptr;
    QPushButton* m_load = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_scale = nullptr;
    QComboBox* m_picLayout = nullptr;
    QSpinBox* m_picAngle = nullptr;
    QComboBox* m_picH = nullptr;
    QSpinBox* m_picX = nullptr;
    QComboBox* m_picV = nullptr;
    QSpinBox* m_picY = nullptr;
    FVPageView* m_preview = nullptr;
    QComboBox* m_layer = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_pages = nullptr;
    QLineEdit* m_pageList = nullptr;
    QPushButton* m_add = nullptr;
};
