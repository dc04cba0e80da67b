// fvsuite: the desktop program. Creates the frame (which loads the plug-ins), opens the files
// named on the command line, or the shipped sample document when there is none.
#include "FVDeferredIcon.h"
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVOfficeConverter.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "Log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>

#include <cstdio>
#include <thread>

#include <fontconfig/fontconfig.h>

namespace {

// Without a display the platform plug-in would abort the process.
bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The sample document: the first OFD file of the installed docs folder, else of the source tree's.
QString sampleDocument()
{
    const QString program = FVGlobalManager::instance()->programPath();
    const QStringList folders = {
        program + QStringLiteral("/../share/fvsuite/docs"),
        program + QStringLiteral("/docs"),
#ifdef FVSUITE_RESOURCES_DIR
        QStringLiteral(FVSUITE_RESOURCES_DIR "/docs"),
#endif
    };
    for (const QString& f : folders) {
        // The welcome document first; the docs folder also holds the user manual.
        const QFileInfo welcome(QDir(f).filePath(QStringLiteral("welcome.ofd")));
        if (welcome.isFile())
            return welcome.absoluteFilePath();
        const QFileInfoList docs = QDir(f).entryInfoList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name);
        if (!docs.isEmpty())
            return docs.first().absoluteFilePath();
    }
    return QString();
}

// The platform's style, whose standard icons (a tool bar's extension arrow, a dock's buttons)
// are made when first drawn: Qt reads them from its resources through every image plug-in,
// loading them all and the libraries they use, and most of them are never drawn.
class StartupStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        Q_UNUSED(option)
        Q_UNUSED(widget)
        QPointer<QStyle> base = baseStyle();
        return FVDeferredIcon([base, which] { return base ? base->standardIcon(which) : QIcon(); });
    }
};

// Reads fontconfig's configuration and font caches on a thread of its own while the application
// object and the frame are made: the window's first text needs them, and Qt's font database and
// the engine share fontconfig's one configuration. Joined before the window is first shown, so
// that Qt never reads them a second time alongside.
class FontConfigurationAhead {
public:
    FontConfigurationAhead() : m_thread([] { FcInit(); }) {}
    ~FontConfigurationAhead() { wait(); }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace

int main(int argc, char* argv[])
{
    if (!haveDisplay()) {
        std::fprintf(stderr, "fvsuite: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return 2;
    }
    FVUtil_launchMark("main");
    FontConfigurationAhead fonts;
    FVUtil_avoidOpenGL();
    QApplication app(argc, argv);
    FVUtil_launchMark("application object");
    QApplication::setStyle(new StartupStyle);
    QApplication::setApplicationName(QStringLiteral("fvsuite"));
    QApplication::setApplicationDisplayName(FVMainWindow::applicationTitle());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    const QStringList translations = FVUtil_useChineseLanguage();
    Log::instance()->info(1, translations.isEmpty()
                                 ? QStringLiteral("fvsuite: Qt's Chinese translations not found")
                                 : QStringLiteral("fvsuite: translations %1").arg(translations.join(", ")));

    // FV_EXIT_AFTER_OPEN=1: open, report through the exit status, and quit (scripts, tests).
    const bool exitAfterOpen = qEnvironmentVariable("FV_EXIT_AFTER_OPEN") == QLatin1String("1");
    if (exitAfterOpen)
        FVMessageBox::setServiceMode(true);

    FVUtil_launchMark("language and theme");
    FVFrame frame(nullptr, false);
    FVUtil_launchMark("frame made");
    fonts.wait();
    frame.show();
    FVUtil_launchMark("frame shown");

    QStringList files = app.arguments().mid(1);
    QTimer::singleShot(0, &frame, [&frame, files, exitAfterOpen]() mutable {
        bool allOpened = true;
        if (files.isEmpty()) {
            const QString sample = sampleDocument();
            if (sample.isEmpty())
                Log::instance()->info(1, QStringLiteral("fvsuite: no sample document found"));
            else
                files << sample;
        }
        for (const QString& f : files) {
            FVUtil_launchMark("opening");
            const bool opened = frame.openFileByPath(QFileInfo(f).isRelative() && QFileInfo::exists(f) ? QFileInfo(f).absoluteFilePath()
                                                                                       : f);
            FVUtil_launchMark("opened");
            if (opened)
                continue;
            allOpened = false;
            const QString reason = frame.lastOpenError();
            // No reason: the user declined (a protected file's password was not given).
            if (reason.isEmpty())
                continue;
            std::fprintf(stderr, "fvsuite: %s\n", reason.toLocal8Bit().constData());
            FVMessageBox::information(&frame, QStringLiteral("错误"), reason, FVMessageBox::Ok,
                                      FVMessageBox::Information);
        }
        if (!exitAfterOpen)
            return;
        // An office file is open only once its conversion has ended: its outcome is the answer.
        FVOfficeConverter* converter = frame.officeConverter();
        if (!converter || !converter->isBusy()) {
            QApplication::exit(allOpened ? 0 : 1);
            return;
        }
        QObject::connect(&frame, &FVMainWindow::wps2OfdResult, &frame, [allOpened](bool ok, const QString& text) {
            if (!ok)
                std::fprintf(stderr, "fvsuite: %s\n",
                             QCoreApplication::translate("fvsuite", "文档转换失败：%1")
                                 .arg(text.simplified())
                                 .toLocal8Bit()
                                 .constData());
            QApplication::exit(allOpened && ok ? 0 : 1);
        });
    });
    return app.exec();
}
