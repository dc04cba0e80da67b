#pragma once
#include "FVPluginHost.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class FVMainWindow;
class QLibrary;

// The plug-in manager: finds the plug-in libraries of a folder and keeps their objects.
//
// A library may carry a manifest (Qt plug-in metadata, read from the file without loading it; see
// FVPluginManifest.h): the file suffixes it opens, the ribbon control ids and title-bar buttons it
// adds to. Such a library is loaded when the first of these is wanted, so that a program that
// opens one PDF maps the PDF reader only. A library without a manifest is loaded at once.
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

    // Takes every shared library of the folder (in name order). A library is loaded by resolving
    // the C symbol "loadPlugin", calling it with the main window, then initPlugin(); one that does
    // not load, lacks the export or answers null is logged, recorded in loadErrors() and skipped.
    void loadPlugins(const QString& folder);
    QList<LoadError> loadErrors() const { return m_errors; }

    // The plug-in objects made so far, in name order of their libraries.
    QList<FVAbstractPlugin*> plugins() const override;
    // Loads the first library whose manifest names the suffix when no plug-in before it takes it.
    FVAbstractPlugin* pluginForSuffix(const QString& suffix) override;
    QStringList supportedSuffixes() const override;
    // Loads the libraries whose manifest names the control first.
    void offerControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame) override;
    // Loads the libraries whose manifest names the button first.
    QList<QWidget*> funcButtons(const QString& name, int area) override;

    // Whether the library of that file has been loaded (false for files not taken).
    bool isLoaded(const QString& file) const;

private:
    struct Entry {
        QString file;
        bool hasManifest = false;
        QStringList suffixes; // lower case
        QStringList controls;
        QStringList buttons;
        bool tried = false; // loading was attempted
        FVAbstractPlugin* plugin = nullptr;
    };

    void fail(const QString& file, const QString& reason);
    // Loads the entry's library once; its plug-in, null when it failed.
    FVAbstractPlugin* ensureLoaded(Entry& e);
    static bool readManifest(Entry& e);

    FVMainWindow* m_mainWindow;
    // A library with a manifest is loaded by the first non-const call that needs it; const
    // members only read.
    QList<Entry> m_entries;
    QList<QLibrary*> m_libraries;
    QList<LoadError> m_errors;
};
