#pragma once
#include "FVAbstractPlugin.h"

class FVMainWindow;

// The PDF reader plug-in: opens PDF documents that the frame hands over in their own window.
class FVPDFRead : public FVAbstractPlugin
{
    Q_OBJECT
public:
    explicit FVPDFRead(FVMainWindow* mainWindow);

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;
    using FVAbstractPlugin::openFile;
    // Adds a window for a PDF document (type 4), loads it and records it among the recent files
    // unless `flag` is set; true once the window is added, also when loading failed (the window
    // says so). False, nothing created, without a document or main window, or for another type.
    bool openFile(FVDocument* doc, bool flag) override;
    QStringList supportFileFormat() override;

private:
    FVMainWindow* m_mainWindow;
};

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);
