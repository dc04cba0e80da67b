#ifndef FVOPGREAD_H
#define FVOPGREAD_H

#include "FVAbstractPlugin.h"

#include <QPointer>

class FVMainWindow;

// The package reader plug-in: opens ".opg" packages that the frame hands over, and creates
// new ones from its function button.
class FVOPGRead : public FVAbstractPlugin
{
    Q_OBJECT
public:
    explicit FVOPGRead(FVMainWindow* mainWindow);
    ~FVOPGRead() override;

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;
    using FVAbstractPlugin::openFile;
    // Opens a local package in its own window, or shows the window that has it; false
    // (and nothing shown) for another suffix, a remote address or a package that does not open.
    bool openFile(const QString& path, bool flag) override;
    QStringList supportFileFormat() override;
    // "创建OPG" for the name "fromTwainBtn" in area 1; null otherwise. The caller owns it.
    QWidget* createFuncBtn(const QString& name, int area) override;

public slots:
    void funcBtnClicked() override;
    void createEmptyFile();

private:
    QPointer<FVMainWindow> m_mainWindow;
};

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);

#endif
