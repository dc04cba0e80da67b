#pragma once
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QStackedWidget;
class FVAbstractPlugin;
class FVChildFrame;
class FVOfficeConverter;
class FVPluginHost;
class FVTitleBar;

// The main window: the document windows in a stack below the title bar, one tab each.
class FVMainWindow : public QMainWindow
{
    Q_OBJECT
    friend class FVChildFrame;

public:
    explicit FVMainWindow(QWidget* parent = nullptr);
    ~FVMainWindow() override;

    // Call by name. Unknown names and wrong argument counts answer an invalid QVariant; verbs this
    // host cannot serve (favourites, help, cloud upload) answer invalid, or false where the verb
    // answers a bool. "wps2ofd"(path) starts an office conversion whose end wps2OfdResult reports.
    virtual QVariant dynamicCall(const QString& name, QList<QVariant> args);
    // Opens a local file or URL in a new window, or brings the window already showing it to the
    // front; "" asks for a file. True when a window shows the document. The reason of a failure
    // is in lastOpenError().
    virtual bool openFileByPath(const QString& pathOrUrl);
    // The same operation under its other name.
    bool openFile(const QString& pathOrUrl) { return openFileByPath(pathOrUrl); }
    // The open command (title bar's "打开", Ctrl+O, every window's "打开" entries): asks for a
    // file and opens it; a failure is told in a message box. True when a window shows it.
    bool openFileCommand() { return openFileVerb(QString()); }
    QString lastOpenError() const { return m_lastOpenError; }
    // A plug-in that opens files by path tells why its open failed; lastOpenError() then names it.
    void setOpenFailureReason(const QString& reason) { m_lastOpenReason = reason; }
    // A plug-in whose open the user cancelled says so: the open fails without a message.
    void setOpenDeclined() { m_openDeclined = true; }

    void addChildFrame(FVChildFrame* window, bool activate);
    FVChildFrame* activeMdiChild() const;
    FVChildFrame* findChildFrame(const QString& path) const;
    void setActiveSubWindow(QWidget* window);
    void activateNextSubWindow();
    QList<FVChildFrame*> childFrames() const { return m_frames; }
    FVTitleBar* titleBar() const { return m_titleBar; }
    // Tab marks: bit 0 permission password, bit 1 encrypted.
    void setChildFrameEncrypt(FVChildFrame* window, int bits);
    // A deferred close's answer: true removes the window, false keeps it.
    void sureCloseFile(FVChildFrame* window, bool close);
    // Asks every document window to close, modified ones first and one question at a time; true
    // when none is left. False while a question waits (its answer goes on with the exit and closes
    // this window after the last one) or when one was refused (the remaining windows stay open).
    bool closeWindow();

    // The plug-ins; installed by FVFrame. Not owned.
    void setPluginHost(FVPluginHost* host) { m_pluginHost = host; }
    FVPluginHost* pluginHost() const { return m_pluginHost; }
    // Asks the plug-ins for their function buttons ("fromTwainBtn", area 1) and shows them in
    // the title bar; call again after loading plug-ins.
    void placeFuncButtons();

    // Host settings: the process-wide test map wins over "Settings.ini" of the data folder,
    // which wins over the built-in defaults. Unknown keys answer an invalid QVariant.
    QVariant settingValue(const QString& key) const;
    static void setTestSettings(const QVariantMap& values);
    static QVariantMap testSettings();
    static QVariantMap defaultSettings();
    static QString settingsFilePath();
    // "UserName" setting, else the login name.
    QString userName() const;

    static QString applicationTitle();

    // The converter behind the verb "wps2ofd", made when first needed; null without the
    // document model.
    FVOfficeConverter* officeConverter();

signals:
    void wps2OfdResult(bool success, QString ofdPathOrMessage);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Ctrl+O that no document window took (none is open, or it has no shortcut of its own).
    void keyPressEvent(QKeyEvent* e) override;
    // Hands the file to a plug-in; the road through the document model goes here.
    virtual bool openWithPlugin(FVAbstractPlugin* plugin, const QString& pathOrUrl, const QString& suffix);

private:
    void removeChildFrame(FVChildFrame* window);
    void forgetChildFrame(QObject* window);
    void childFrameChanged(FVChildFrame* window);
    void onCurrentChanged();
    bool openFileVerb(const QString& path);
    // Where the open picker starts: the current document's folder, else the last folder opened
    // from, else home.
    QString openStartFolder() const;
    // The verbs the frame answers with its own dialogs and notices; false for other names.
    bool frameDialogVerb(const QString& name, const QList<QVariant>& args, QVariant* answer);
    // Drops the converted files that no window shows any more.
    void releaseConvertedFiles();
    // Closes windows until none is left (true), a question waits or one refused (false).
    bool exitStep();

    FVTitleBar* m_titleBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<FVChildFrame*> m_frames;
    FVPluginHost* m_pluginHost = nullptr;
    FVOfficeConverter* m_officeConverter = nullptr;
    QString m_lastOpenError;
    QString m_lastOpenReason;   // the engine's words for the last failed open
    bool m_openDeclined = false; // the last open ended at the user's own answer (no unlock)
    bool m_exiting = false;      // closeWindow goes on as deferred close questions are answered
    bool m_inExitStep = false;
    FVChildFrame* m_exitWaiting = nullptr; // the window whose close question the exit waits for
};
