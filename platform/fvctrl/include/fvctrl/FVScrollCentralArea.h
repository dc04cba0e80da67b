#pragma once
#include <QScrollArea>

// Scrolling page of a dialog; its content follows the width.
class FVScrollCentralArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit FVScrollCentralArea(QWidget* parent = nullptr);
};
