#pragma once
#include "FVAbstractPlugin.h"

class FVMainWindow;

// The OFD reader plug-in: opens OFD documents that the frame hands over in their own window.
class FVOFDRead : public FVAbstractPlugin
{
    Q_OBJECT
public:
    explicit FVOFDRead(FVMainWindow* mainWindow);
    ~FVOFDRead() override;

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;
    using FVAbstractPlugin::openFile;
    // Creates the document's window, loads the document and adds the window to the main window.
    // False (and nothing created) without a document or main window, or for a type other than OFD.
    bool openFile(FVDocument* doc, bool flag) override;
    QStringList supportFileFormat() override;

private:
    FVMainWindow* m_mainWindow;
};

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);
