#pragma once
#include "FVAbstractPlugin.h"

#include <QList>
#include <QString>
#include <QStringList>

class FVAbstractPlugin;
class FVChildFrame;
class FVRibbonBar;
class QWidget;

// What the main window and the document windows need of the plug-in manager.
//
// The plug-in manager (libFVModuleManager) sits above libFVFrame: it needs FVMainWindow to call
// loadPlugin, while the windows here need the plug-ins to route files and offer ribbon controls.
// Shared libraries must not depend on each other both ways, so libFVFrame only knows this
// interface; FVModuleManager implements it and FVFrame (built in libFVModuleManager, which may
// link both) installs it with FVMainWindow::setPluginHost.
class FVPluginHost
{
public:
    virtual ~FVPluginHost() = default;

    virtual QList<FVAbstractPlugin*> plugins() const = 0;
    // The first plug-in whose supportFileFormat() holds the suffix (compared in lower case); may
    // load the plug-in that names it.
    virtual FVAbstractPlugin* pluginForSuffix(const QString& suffix) = 0;
    // The suffixes any plug-in opens (lower case), also of plug-ins not loaded yet.
    virtual QStringList supportedSuffixes() const
    {
        QStringList out;
        for (FVAbstractPlugin* p : plugins())
            for (const QString& s : p->supportFileFormat())
                out << s.toLower();
        out.removeDuplicates();
        return out;
    }
    // Calls createControl(id, bar, frame) of every plug-in, in load order.
    virtual void offerControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame) = 0;
    // The non-null createFuncBtn(name, area) answers of all plug-ins.
    virtual QList<QWidget*> funcButtons(const QString& name, int area) = 0;
};
