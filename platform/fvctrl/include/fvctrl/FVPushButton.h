#pragma once
#include <QColor>
#include <QPushButton>
#include <QSize>

// Push button whose look is set by colours, padding, border and rounding.
class FVPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FVPushButton(QWidget* parent = nullptr);

    // Content size in design pixels (scaled here); padding and border come around it.
    void setSize(int w, int h);
    void setColor(const QColor& color);
    void setHoverColor(const QColor& color);
    void setPadding(int l, int t, int r, int b);
    void setBorder(int px);
    void setRound(int px);
    void setDisabledColor(const QColor& color);

private:
    void updateSkin();

    QColor m_color;
    QColor m_hover;
    QColor m_disabled;
    int m_padding[4] = {-1, -1, -1, -1};
    int m_border = -1;
    int m_round = -1;
    QSize m_size;
};
