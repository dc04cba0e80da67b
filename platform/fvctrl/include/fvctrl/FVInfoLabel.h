#pragma once
#include <QLabel>

// Caption label in the dialog style.
class FVInfoLabel : public QLabel
{
    Q_OBJECT
public:
    // The second argument is unused; callers pass null.
    explicit FVInfoLabel(const QString& caption, QLabel* unused = nullptr);
};
