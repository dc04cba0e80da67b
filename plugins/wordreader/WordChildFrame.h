#pragma once
#include "OfdChildFrame.h"

#include <QFuture>
#include <QString>
#include <QTimer>

#include <atomic>

class FVBusyMark;
class QLibrary;
class QResizeEvent;

// The window of an office file: it has the file converted to OFD, showing a busy overlay
// meanwhile, and then is the OFD window of the result. Until the result it answers its title
// for the office file and refuses every verb; a cancel closes it.
class WordChildFrame : public OfdChildFrame
{
    Q_OBJECT
public:
    WordChildFrame(FVMainWindow* mainWindow, bool flag);
    // Waits for a running local conversion; the last window releases the converter library.
    ~WordChildFrame() override;

    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    using OfdChildFrame::loadFile;
    // Starts converting the office file at `path`: true when the conversion was accepted.
    bool loadFile(const QString& path) override;
    QString getTitle(int code) override;
    bool close() override;
    int titleSupportFlag() override;
    // The first plain save after the conversion asks where the OFD goes.
    bool saveFile(const QString& path, bool flag) override;
    // While the document is the converted file, the office file's folder: the converter's
    // private folder goes with the window.
    QString saveAsFolder() override;

    bool isInConvert() const { return inConvert; }
    // Asked the main window to convert and has had no result yet.
    bool waitsForMainWindow() const { return m_waiting; }

    static int g_ref;               // windows alive
    static bool g_convertlibInit;   // the local converter library is initialised

public slots:
    void onFutureCheckTimeout();
    void onCancelConvert();
    void onWps2OfdResult(bool success, QString message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The road for `path`: 5 converts here through the converter library, anything else asks the
    // main window. `info` is extra text for the library. This installation answers 0.
    virtual int supportLocalConvert(const QString& path, QString& info);
    // Pool thread: office file -> PDF (library) -> OFD (document model) in a new temporary folder.
    void convertByLocal(QString path, QString info);

    QLibrary* convertLib = nullptr; // the local converter library, not owned

private:
    void showBusyMark();
    void dropBusyMark();
    void restoreMainWindowDrops();
    // The converter's stage under the busy text.
    void showStage(const QString& stage);
    // No more result or stage of the main window's conversion for this window.
    void stopListening();
    void releaseConvertLib();
    void updateTabForOfd(const QString& name, const QString& tip);
    // Tells the user, once the result is shown, what the conversion could not carry.
    void showConvertNote(const QString& note);

    bool inConvert = true;
    bool savedOnce = false;
    FVBusyMark* busyMark = nullptr;
    QString srcFilePath;
    QString ofdFilePath;
    QString convertError;
    QString convertNote;
    QTimer checkTimer;
    QFuture<void> convertFuture;
    bool m_waiting = false;     // asked the main window, result not yet in
    bool m_dropsBefore = false; // the main window's drop acceptance before the conversion
    QString m_localFolder;      // the local road's temporary folder, removed with the window
    // The local road's OFD step: asked to stop, and its pages so far (written on the pool thread).
    std::atomic<bool> m_stopLocal{false};
    std::atomic<int> m_localDone{0};
    std::atomic<int> m_localTotal{0};
};
