#pragma once
#include "FVPluginHost.h"

#include <QList>
#include <QObject>
#include <QString>

class FVMainWindow;
class QLibrary;

// The plug-in manager: loads the plug-in libraries of a folder and keeps their objects.
class FVModuleManager : public QObject, public FVPluginHost
{
    Q_OBJECT
public:
    struct LoadError
    {
        QString file;
        QString reason;
    };

    explicit FVModuleManager(FVMainWindow* mainWindow, QObject* parent = nullptr);
    ~FVModuleManager() override;

    // Loads every shared library of the folder (in name order): resolves the C symbol
    // "loadPlugin", calls it with the main window, then initPlugin(). A library that does not
    // load, lacks the export or answers null is logged, recorded in loadErrors() and skipped.
    void loadPlugins(const QString& folder);
    QList<LoadError> loadErrors() const { return m_errors; }

    QList<FVAbstractPlugin*> plugins() const override { return m_plugins; }
    FVAbstractPlugin* pluginForSuffix(const QString& suffix) const override;
    void offerControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame) override;
    QList<QWidget*> funcButtons(const QString& name, int area) override;

private:
    void fail(const QString& file, const QString& reason);

    FVMainWindow* m_mainWindow;
    QList<FVAbstractPlugin*> m_plugins;
    QList<QLibrary*> m_libraries;
    QList<LoadError> m_errors;
};
