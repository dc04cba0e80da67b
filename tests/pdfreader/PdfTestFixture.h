#pragma once
// What the PDF window tests share: the host's settings, PDFs written here, a one-plug-in host.
#include "FVAbstractPlugin.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFRead.h"
#include "FVPluginHost.h"
#include "FVTestSeams.h"
#include "PdfChildFrame.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

namespace pdftest {

inline QVariantMap baseSettings()
{
    return {{"PageBG", "#808080"},     {"NavigatorVisible", true}, {"DefaultNaviIndex", 0},
            {"ZoomPercent", 100},      {"PageLayout", 0},          {"ZoomMode", 4},
            {"PrintEnable", true},     {"ExportEnable", true},     {"ImportEnable", true},
            {"SaveEnable", true},      {"MenuBarVisible", true},   {"SealSignEnable", true},
            {"CrossSignEnable", true}, {"FullScreen", 0},          {"CheckSignOnOpen", false}};
}

// A PDF of `pages` A4 pages reading "第i页".
inline bool writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        p.setFont(QFont(QStringLiteral("Sans"), 24));
        p.drawText(QPointF(800, 1200), QStringLiteral("第%1页 page%1").arg(i));
    }
    return p.end();
}

// A PDF of `pages` pages locked by the user password `password`, encrypted by qpdf with
// `cipher` (its --encrypt key length and options: "40", "128 --use-aes=y", "256"). False when
// it could not be made (qpdf is a test dependency).
inline bool writeLockedPdf(const QString& path, const QString& password, const QString& cipher, int pages = 1)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    const QString plain = path + QStringLiteral(".plain");
    if (qpdf.isEmpty() || !writePdf(plain, pages))
        return false;
    QProcess p;
    p.start(qpdf, QStringList{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), password,
                              QStringLiteral("owner-") + password}
                      + cipher.split(QLatin1Char(' ')) + QStringList{QStringLiteral("--"), plain, path});
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QFile::remove(plain);
    return ok;
}

// The plug-in manager of a test: the one PDF plug-in.
class OnePluginHost : public FVPluginHost {
public:
    explicit OnePluginHost(FVAbstractPlugin* p) : m_p(p) {}
    QList<FVAbstractPlugin*> plugins() const override { return {m_p}; }
    FVAbstractPlugin* pluginForSuffix(const QString& suffix) override
    {
        return suffix.toLower() == QLatin1String("pdf") ? m_p : nullptr;
    }
    void offerControl(const QString&, FVRibbonBar*, FVChildFrame*) override {}
    QList<QWidget*> funcButtons(const QString&, int) override { return {}; }

private:
    FVAbstractPlugin* m_p;
};

// A shown main window with the PDF plug-in and the base settings, for one test function;
// stopHost frees what startHost made.
inline void startHost(FVMainWindow** mw, FVPDFRead** plugin, OnePluginHost** host)
{
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(false);
    FVMainWindow::setTestSettings(baseSettings());
    *mw = new FVMainWindow;
    (*mw)->resize(1200, 800);
    (*mw)->show();
    *plugin = new FVPDFRead(*mw);
    *host = new OnePluginHost(*plugin);
    (*mw)->setPluginHost(*host);
}

inline void stopHost(FVMainWindow* mw, FVPDFRead* plugin, OnePluginHost* host)
{
    mw->setPluginHost(nullptr);
    delete plugin;
    delete mw;
    delete host;
    FVMainWindow::setTestSettings(QVariantMap());
}

// The window of `path` opened as the frame opens a file; null when it did not open.
inline PdfChildFrame* openInHost(FVMainWindow* mw, FVPDFRead* plugin, const QString& path)
{
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !plugin->openFile(doc, true))
        return nullptr;
    return qobject_cast<PdfChildFrame*>(mw->activeMdiChild());
}

// `name` in a new numbered folder of `tmp` (*n counts the folders).
inline QString freshPath(const QTemporaryDir& tmp, int* n, const QString& name)
{
    const QString dir = tmp.path() + QStringLiteral("/%1").arg(++*n);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace pdftest
