/*
 * Joins the main window to its plug-ins and sees to the order in which they live and die. The
 * constructor applies the log settings, makes the plug-in manager and installs it as the window's
 * plug-in host before any library is loaded; the destructor takes the same things down in reverse,
 * child windows first.
 */
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVChildFrame.h"
#include "FVModuleManager.h"
#include "FVUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>

FVFrame::FVFrame(QWidget* parent, bool flag) : FVMainWindow(parent)
{
    FVGlobalManager::instance()->applyLogSettings();
    m_modules = new FVModuleManager(this, this);
    setPluginHost(m_modules);
    // The buttons are placed after loading, when the manager knows its plug-ins. A bare frame gets
    // neither step here.
    if (!flag) {
        FVUtil_launchMark("main window made");
        m_modules->loadPlugins(pluginFolder());
        FVUtil_launchMark("plug-ins loaded");
        placeFuncButtons();
    }
}

FVFrame::~FVFrame()
{
    // Windows may call into plug-in code while they die: they go before the plug-ins.
    const QList<FVChildFrame*> frames = childFrames();
    // The loop runs over a copy of the list, so a child that leaves the frame's own list while
    // dying does not disturb it.
    for (FVChildFrame* w : frames)
        delete w;
    // The host is cleared first so that the window cannot reach a deleted manager. The manager is
    // deleted by hand because, as a child object, it would otherwise live on into the base class
    // destructors.
    setPluginHost(nullptr);
    delete m_modules;
    m_modules = nullptr;
}

QString FVFrame::pluginFolder()
{
    const QString env = qEnvironmentVariable("FV_PLUGIN_DIR");
    if (!env.isEmpty())
        return env;
    // cleanPath resolves the ".." in the text: a program in /opt/app/bin gives /opt/app/plugins.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins"));
}

QString FVFrame::getPrinterNameList()
{
    return QPrinterInfo::availablePrinterNames().join(QLatin1Char(';'));
}

QByteArray FVFrame::parseCmd(const QString& requestJson)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(requestJson.toUtf8(), &err);
    QJsonObject answer;
    // Valid JSON that is not an object counts as a bad parameter as well: "[1]" answers 3, "{}"
    // answers 2.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        answer.insert(QStringLiteral("ret_code"), 3);
        answer.insert(QStringLiteral("msg"), QStringLiteral("param error!"));
    } else {
        answer.insert(QStringLiteral("ret_code"), 2);
        answer.insert(QStringLiteral("msg"), QStringLiteral("Interface not supported!"));
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
