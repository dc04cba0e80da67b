/*
 * Declares a button that holds its pictures in a map keyed by state number, together with a
 * background colour, an alignment and a hover flag. It overrides the paint, enter and leave
 * events, and pixmapForState hands back a single picture for the button's state.
 */
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QMap>
#include <QPixmap>

// Checkable image button with a picture per state: 0 normal, 1 hover, 2 disabled, 3 pressed/checked.
class FVButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FVButton(QWidget* parent = nullptr);

    void setButtonSize(int w, int h);
    void SetBkColor(const QColor& color);
    void setImage(const QString& path, int state);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap pixmapForState() const;

    QMap<int, QPixmap> m_images;
    QColor m_background = Qt::transparent;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_hover = false;
};
