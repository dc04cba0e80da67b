#ifndef FVOPGREAD_H
#define FVOPGREAD_H

#include "FVReaderPlugin.h"

// The package reader plug-in: opens ".opg" packages that the frame hands over, and creates
// new ones from its function button.
class FVOPGRead : public FVReaderPlugin {
    Q_OBJECT
public:
    explicit FVOPGRead(FVMainWindow* mainWindow);

    // "创建OPG" for the name "fromTwainBtn" in area 1; null otherwise. The caller owns it.
    QWidget* createFuncBtn(const QString& name, int area) override;

public slots:
    void funcBtnClicked() override;
    void createEmptyFile();

protected:
    // Opens the package in its own window, or shows the window that has it; false (and nothing
    // shown) for a package that does not open.
    bool openPath(const QString& path) override;
};

#endif
