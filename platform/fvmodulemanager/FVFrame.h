#pragma once
#include "FVMainWindow.h"

#include <QByteArray>
#include <QString>

class FVModuleManager;

// The application frame: a main window with its plug-ins loaded.
//
// Placed in libFVModuleManager, not libFVFrame: the frame creates the plug-in manager, and the
// plug-in manager needs libFVFrame (FVMainWindow, FVAbstractPlugin). Keeping the frame here lets
// both links point one way (FVFrame library <- FVModuleManager library); the main window reaches
// the plug-ins through the FVPluginHost interface that the frame installs. Programs that create
// a frame link FVModuleManager.
class FVFrame : public FVMainWindow
{
    Q_OBJECT
public:
    // flag true makes a bare frame whose plug-ins the caller loads through moduleManager();
    // false loads them from pluginFolder().
    FVFrame(QWidget* parent, bool flag);
    ~FVFrame() override;

    FVModuleManager* moduleManager() const { return m_modules; }

    // The env FV_PLUGIN_DIR when set, else <program folder>/../plugins.
    static QString pluginFolder();

    // Installed printers, "name1;name2"; empty when there is none.
    QString getPrinterNameList();
    // The frame's own commands; it knows none yet, so a JSON request answers
    // {"ret_code":2,"msg":"Interface not supported!"} and anything else
    // {"ret_code":3,"msg":"param error!"}.
    QByteArray parseCmd(const QString& requestJson);

private:
    FVModuleManager* m_modules = nullptr;
};
