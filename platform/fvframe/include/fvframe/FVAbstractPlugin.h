#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class FVChildFrame;
class FVDocument;
class FVMainWindow;
class FVRibbonBar;
class QWidget;

// Base of every plug-in object. A plug-in library exports
//     extern "C" FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);
// which the plug-in manager calls once and whose object it keeps.
class FVAbstractPlugin : public QObject
{
    Q_OBJECT
public:
    explicit FVAbstractPlugin(QObject* parent = nullptr);
    ~FVAbstractPlugin() override;

    virtual void initPlugin();
    virtual QString icon();
    virtual QString text();
    virtual int funcArea();
    virtual QString version();
    virtual bool openFile(const QString& path, bool flag);
    virtual bool openFile(FVDocument* doc, bool flag);
    // Lower-case file suffixes without the dot ("ofd", "pdf").
    virtual QStringList supportFileFormat();
    // Offered every ribbon control of every window as the ribbon is built.
    virtual void createControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame);
    virtual QWidget* createFuncBtn(const QString& name, int area);

public slots:
    virtual void funcBtnClicked();
};

// The plug-in export's type.
typedef FVAbstractPlugin* (*FVLoadPluginFunction)(FVMainWindow*);
