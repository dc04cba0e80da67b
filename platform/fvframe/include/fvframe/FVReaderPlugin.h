#pragma once
#include "FVAbstractPlugin.h"

#include <QPointer>
#include <QStringList>

class FVChildFrame;
class FVDocument;
class FVMainWindow;

// Base of the reader plug-ins (OFD, PDF, images): each shows the documents the frame opened,
// one window per document, and records them among the recent files. A plug-in adds only how
// its window is made and loaded.
class FVReaderPlugin : public FVAbstractPlugin {
    Q_OBJECT
public:
    // Makes the document's window, adds it to the main window and loads `doc`; `window` is the
    // new window while it lives. False when the document does not count as opened.
    using OpenWindow = bool (*)(FVMainWindow* mainWindow, FVDocument* doc, bool flag, QPointer<FVChildFrame>& window);

    // Takes the documents of types firstType..lastType, names `suffixes` (lower case) and shows
    // each document through `open`.
    FVReaderPlugin(FVMainWindow* mainWindow, const QStringList& suffixes, int firstType, int lastType, OpenWindow open);
    ~FVReaderPlugin() override;

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;
    using FVAbstractPlugin::openFile;
    // Shows `doc` in a new window and records it among the recent files unless `flag` is set;
    // false, nothing created, without a document or main window, or for another type.
    bool openFile(FVDocument* doc, bool flag) override;
    QStringList supportFileFormat() override;

private:
    QPointer<FVMainWindow> m_mainWindow;
    QStringList m_suffixes;
    int m_firstType;
    int m_lastType;
    OpenWindow m_open;
};

// Each reader library's export: a new plug-in object for the main window, owned by the caller.
extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);
