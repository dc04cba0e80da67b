#pragma once
#include <QColor>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "FVPrintWindow.h"

class FVMainWindow;
class FVRibbonBar;
class FVRibbonControl;
class UILoad;

// Base of every document window. The main window shows it below its title bar, gives it a tab
// and owns it from FVMainWindow::addChildFrame on.
class FVChildFrame : public QMainWindow, public FVPrintWindow
{
    Q_OBJECT
    friend class FVMainWindow;

public:
    // flag: the construction flag; when set the window leaves the main window's title alone.
    FVChildFrame(FVMainWindow* mainWindow, bool flag);
    ~FVChildFrame() override;

    // Call by name; the base serves "updateControlProp"(id, prop, value, target) and answers an
    // invalid QVariant to every name.
    virtual QVariant dynamicCall(const QString& name, QList<QVariant> args);
    // Opening by path needs the document model; the base answers false.
    virtual bool loadFile(const QString& pathOrUrl);
    // 0 and 2: the file name; 1, 3 and 4: the full path or URL; "" without a document or for
    // another code.
    virtual QString getTitle(int code);
    // The object name of a close question that a window shows without blocking (a direct child);
    // its answer comes back through FVMainWindow::sureCloseFile.
    static constexpr const char* kClosePrompt = "closePrompt";
    // Asks close(); when it answers true the main window removes the window and its tab.
    // When false nothing happens (a deferred close returns through sureCloseFile).
    virtual void closeFile();
    // Base: refuses while the close lock is set, else OnClose() and true.
    virtual bool close();
    // Saving needs a document; the base answers false.
    virtual bool save();
    virtual bool saveAs(const QString& path);
    virtual int titleSupportFlag();

    FVMainWindow* mainWindow() const { return m_mainWindow; }

    // What printing asks of the window; the base has no document to print.
    QWidget* printWidget() override { return this; }
    FVDocument* printedDocument() const override { return nullptr; }
    int printedCurrentPage() const override { return 0; }
    int printedPageCount() const override { return 0; }
    bool windowAllowsPrint() const override { return true; }
    void verifySignaturesBeforePrint() override {}
    void printStarted() override { emit OnPrintStart(); }
    void printEnded() override { emit OnPrintEnd(); }
    // The window's ribbon, set by the window's ribbon loading; null before.
    FVRibbonBar* ribbonBar() const;
    // Every control of the window's ribbon named id gets setWidgetProperty(prop, value, target),
    // also one of a tab built later; builds no tab.
    void updateControlProp(const QString& id, const QString& prop, const QVariant& value, const QString& target);
    // widgetProperty(prop, false) of the first ribbon control named id (its tab built first);
    // invalid when there is none.
    QVariant getControlProp(const QString& id, const QString& prop) const;
    // Enables the first descendant widget of container named id.
    void updateToolEnabled(const QString& id, bool enabled, QObject* container);
    // Shows `scale` (1.0 is 100 %) as "75.5%" in the ribbon's two zoom boxes, which then take only
    // zoom percentages as typed input; a box on a tab built later gets it then.
    void showZoomInRibbon(float scale);

    // Notices to the frame.
    void OnOpen();
    void OnClose();
    void OnFileDownloadFinished(bool ok);
    // The document is in the user's cloud storage: its URL carries the query item "fileID".
    bool isMyCloudFile() const;
    void OnAddSignature(int sealIndex);
    void OnDelSignature(int sealIndex);
    void OnModSignature(int sealIndex, bool valid);

public slots:
    // Offers a control that the window's ribbon loader just built to every plug-in.
    void onCreateControl(const QString& id, const QString& kind);
    void onUploadURLFinished();
    void onUploadURLError();
    // Tab tabObjectName of the window's ribbon got its controls: the state that the ribbon does not
    // keep goes to them.
    virtual void onRibbonPageBuilt(const QString& tabObjectName);

signals:
    void OnPageNoChange(QString pageText);
    void OnPrintStart();
    void OnPrintEnd();

protected:
    // Builds the window's ribbon from the description that FVGlobalManager::resource finds at
    // `relativePath`: the bar becomes ribbonBar() and a tool bar of the window, at the theme's
    // ribbon height. Returns the loader, a child of the window that relays the controls' events;
    // ribbonBar() stays null when the description gives no bar.
    UILoad* loadRibbonDescription(const QString& relativePath);
    // The main window's commands that every window's ribbon may carry: "打开" of the system menu
    // and the quick-access bar, and "退出". True when `id` names one (its "clicked()" then ran).
    bool runFrameCommand(const QString& id, const QString& eventName);
    // The path or URL that getTitle reports; set by the windows' loading.
    void setFilePath(const QString& pathOrUrl);
    QString filePath() const { return m_filePath; }
    // Refreshes the window's tab (text, tips, modified mark).
    void updateTab();
    // Keeps `text` as the tab's text, also when it is empty, in place of the file name.
    void setTabTitle(const QString& text);
    // Paints the splitters beside the docks in `color`, 3 px wide, through a style of this
    // window alone; an invalid colour keeps the style's own. A second call changes the colour.
    void paintSeparatorIn(const QColor& color);

    bool m_bConstructFlag = false;
    FVMainWindow* m_mainWindow = nullptr;
    bool m_bModified = false;
    bool m_bSaveAs = false;
    bool m_bCanSave = true;
    bool m_bClosing = false;
    bool m_bCloseLock = false;
    QString m_uploadUrl;
    bool m_bRemoteFlag = false;
    QString m_filePath;   // [name chosen] the document's path or URL
    bool m_tabTitleSet = false;
    QString m_tabTitle;   // the document's own title for its tab, when it asks for one
    QPointer<FVRibbonBar> m_ribbonBar; // [name chosen] set by the window's ribbon loading

private:
    // The zoom in those zoom boxes, which then take only percentages as typed input.
    static void showZoomIn(const QList<FVRibbonControl*>& boxes, float scale);

    float m_zoomShown = 0; // the last scale showZoomInRibbon showed; 0 before
};
