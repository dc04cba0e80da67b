#pragma once
#include "FVDocRecords.h"

#include <QSize>
#include <QWidget>

class FVMainWindow;
class QComboBox;
class QLabel;
class QPushButton;
class QSignalMapper;
class QSlider;

// The annotation pen panel: the pen record (type, author, line width, opacity, colour) that the
// document's annotation manager draws with, and either the line controls (width, transparency)
// or the colour controls. It owns its record for its whole life.
class FVAnnotPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FVAnnotPanel(FVMainWindow* mainWindow);
    ~FVAnnotPanel() override;

    QSize sizeHint() const override { return m_sizeHint; }

    // The pen record with the author refreshed from the main window's user name; the same
    // pointer always, changed in place by its users.
    stAnnotation* getAnnotSetting();
    // Stores 0 <= type < 34; other values change nothing.
    void setAnnotType(enAnnotType type);
    // 0 shows the line controls (the record's width selected), 1 the colour controls; others nothing.
    void UpdateAnnotPanel(int mode);
    // Sets the palette button's icon from the theme; always true.
    bool loadSkin();
    virtual void OnUpdateContent() {}

    QSlider* widthSlider() const { return m_widthSlider; }
    QComboBox* widthBox() const { return m_widthBox; }
    QSlider* transSlider() const { return m_transSlider; }
    QComboBox* transBox() const { return m_transBox; }
    QPushButton* paletteButton() const { return m_paletteButton; }

signals:
    // The record's colour was changed by the panel.
    void colorChanged(const QColor& color);

public slots:
    // 1 red, 2 black, 3 blue, 4 green, 6 the colour dialog; the alpha is kept. Closes the menu.
    void on_selected_textcolor(int nIndex);
    // Width slider moved (1..11).
    void setSizeIndex(int nValue);
    // Width item chosen (index 0..10).
    void setSizeValue(int nIndex);
    // Transparency slider moved (0..100 %): opacity 100 - value, alpha to match.
    void setTransIndex(int nValue);
    // Transparency item chosen (index 0..10, steps of 10 %).
    void setTransValue(int nIndex);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void initCtrl();
    QLabel* makeLabel(const QString& text, const QSize& size);
    void setLineSetVisible(bool on);
    void setColorSetVisible(bool on);

    FVMainWindow* m_mainWindow;
    QSize m_sizeHint;
    stAnnotation* m_setting;
    QLabel* m_widthLabel = nullptr;
    QSlider* m_widthSlider = nullptr;
    QComboBox* m_widthBox = nullptr;
    QLabel* m_transLabel = nullptr;
    QSlider* m_transSlider = nullptr;
    QComboBox* m_transBox = nullptr;
    QLabel* m_colorLabel = nullptr;
    QPushButton* m_redButton = nullptr;
    QPushButton* m_blackButton = nullptr;
    QPushButton* m_blueButton = nullptr;
    QPushButton* m_greenButton = nullptr;
    QLabel* m_colorSpacer = nullptr;
    QPushButton* m_paletteButton = nullptr;
    QSignalMapper* m_colorMapper = nullptr;
};
