// A plug-in for the frame's tests: reads "*.fvt" and "*.tst" files that start with "FVTEST".
// It records what it saw in dynamic properties and, when FV_TEST_MARKER names a file, appends
// each opened path to it (the program test reads that).
#include "FVAbstractPlugin.h"
#include "FVChildFrame.h"
#include "FVMainWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QWidget>

namespace {

class TestChildFrame : public FVChildFrame
{
public:
    TestChildFrame(FVMainWindow* mainWindow, const QString& path) : FVChildFrame(mainWindow, false)
    {
        setFilePath(path);
    }
};

class TestPlugin : public FVAbstractPlugin
{
public:
    explicit TestPlugin(FVMainWindow* mainWindow) : m_mainWindow(mainWindow) {}

    void initPlugin() override { setProperty("initialised", true); }
    QString icon() override { return QString(); }
    QString text() override { return QString(); }
    QString version() override { return QStringLiteral("1.0"); }
    QStringList supportFileFormat() override { return {QStringLiteral("fvt"), QStringLiteral("tst")}; }

    bool openFile(const QString& path, bool flag) override
    {
        Q_UNUSED(flag)
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !f.read(6).startsWith("FVTEST"))
            return false;
        setProperty("opened", property("opened").toStringList() << path);
        if (m_mainWindow)
            m_mainWindow->addChildFrame(new TestChildFrame(m_mainWindow, path), true);
        const QString marker = qEnvironmentVariable("FV_TEST_MARKER");
        if (!marker.isEmpty()) {
            // What the user sees: the platform, whether the main window is up, and a picture of it.
            // Taken once the window has laid itself out; the picture is written last.
            if (m_mainWindow) {
                QPointer<FVMainWindow> mw = m_mainWindow;
                QTimer::singleShot(300, [mw, marker] {
                    if (!mw)
                        return;
                    QFile w(marker + QStringLiteral(".window"));
                    if (w.open(QIODevice::WriteOnly))
                        w.write(QGuiApplication::platformName().toUtf8() + ' '
                                + (mw->isVisible() ? "visible" : "hidden") + '\n');
                    w.close();
                    // Written under another name first: the test reads it as soon as it exists.
                    const QString shot = marker + QStringLiteral(".png");
                    if (mw->grab().save(shot + QStringLiteral(".part"), "PNG"))
                        QFile::rename(shot + QStringLiteral(".part"), shot);
                });
            }
            QFile m(marker);
            if (m.open(QIODevice::Append))
                m.write(path.toUtf8() + '\n');
        }
        return true;
    }

    void createControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame) override
    {
        Q_UNUSED(bar)
        if (frame)
            setProperty("controls", property("controls").toStringList() << id);
    }

    QWidget* createFuncBtn(const QString& name, int area) override
    {
        if (name == QLatin1String("fromTwainBtn") && area == 1)
            return new QWidget;
        return nullptr;
    }

private:
    FVMainWindow* m_mainWindow;
};

} // namespace

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow)
{
    return new TestPlugin(mainWindow);
}
