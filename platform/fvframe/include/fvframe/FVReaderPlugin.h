#pragma once
#include "FVAbstractPlugin.h"

#include <QPointer>
#include <QStringList>

class FVChildFrame;
class FVDocument;
class FVMainWindow;

// Base of the reader plug-ins: the OFD, PDF and image ones show the documents the frame opened,
// one window per document, and record them among the recent files, adding only how their window
// is made and loaded; the package, office and comparison ones open by path themselves.
class FVReaderPlugin : public FVAbstractPlugin {
    Q_OBJECT
public:
    // Makes the document's window, adds it to the main window and loads `doc`; `window` is the
    // new window while it lives. False when the document does not count as opened.
    using OpenWindow = bool (*)(FVMainWindow* mainWindow, FVDocument* doc, bool flag, QPointer<FVChildFrame>& window);

    // Takes the documents of types firstType..lastType, names `suffixes` (lower case) and shows
    // each document through `open`.
    FVReaderPlugin(FVMainWindow* mainWindow, const QStringList& suffixes, int firstType, int lastType, OpenWindow open);
    // Names `suffixes` (lower case) and takes no document the frame opened.
    FVReaderPlugin(FVMainWindow* mainWindow, const QStringList& suffixes);
    ~FVReaderPlugin() override;

    // openPath for a local path with one of the plug-in's suffixes (in any case) while the main
    // window lives; false otherwise.
    bool openFile(const QString& path, bool flag) override;
    // Shows `doc` in a new window and records it among the recent files unless `flag` is set;
    // false, nothing created, without a document or main window, or for another type.
    bool openFile(FVDocument* doc, bool flag) override;
    QStringList supportFileFormat() override;

protected:
    // The main window the plug-in serves; null once it is gone.
    FVMainWindow* mainWindow() const;
    // Opens a path that openFile took; the base opens nothing and answers false.
    virtual bool openPath(const QString& path);

private:
    QPointer<FVMainWindow> m_mainWindow;
    QStringList m_suffixes;
    int m_firstType = 1;
    int m_lastType = 0;
    OpenWindow m_open = nullptr;
};

// Each reader library's export: a new plug-in object for the main window, owned by the caller.
extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);
