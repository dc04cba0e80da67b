/*
 * Connects the package format to the main window. A path handed over by the frame or picked in a
 * file dialog first brings up a window that already shows it; otherwise a new OPGChildFrame loads
 * the file and joins the main window only once that has worked. On failure openPath leaves the
 * reason with the main window, while funcBtnClicked shows it itself. A new, empty package skips
 * the path steps.
 */
#include "FVOPGRead.h"

#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVRecentFileManager.h"
#include "FVSensors.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OPGChildFrame.h"

#include <QFileInfo>
#include <QToolButton>
#include <QUrl>

FVOPGRead::FVOPGRead(FVMainWindow* mainWindow) : FVReaderPlugin(mainWindow, {QStringLiteral("opg")}) {}

bool FVOPGRead::openPath(const QString& path)
{
    FVMainWindow* main = mainWindow();
    // Searched before a frame is created, so a package already on show is not loaded a second
    // time; showing it counts as success.
    if (FVChildFrame* shown = main->findChildFrame(path)) {
        main->setActiveSubWindow(shown);
        return true;
    }
    auto* window = new OPGChildFrame(main);
    if (!window->loadFile(path)) {
        // A cancelled open is passed on as declined, without a reason, so it can be told apart
        // from a package that failed to load.
        if (window->openCancelled())
            main->setOpenDeclined();
        else
            main->setOpenFailureReason(window->openError());
        window->deleteLater();
        return false;
    }
    // getTitle returns an empty string without a document, so this has to come after the load.
    // Code 2 gives the file name without its folder.
    FVGlobalManager::instance()->recentFileManager()->add(window->getTitle(2), path, QStringLiteral("opg"));
    main->addChildFrame(window, true);
    // Comes after addChildFrame, so the message appears over a window that is already in place.
    window->reportUnreadComponents();
    return true;
}

QWidget* FVOPGRead::createFuncBtn(const QString& name, int area)
{
    if (area != 1 || name != QLatin1String("fromTwainBtn"))
        return nullptr;
    auto* button = new QToolButton;
    // Icon and text on one line: the button sits in the title bar and must not make it taller.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(FVUtil_scalePixel(16), FVUtil_scalePixel(16)));
    button->setText(tr("创建OPG"));
    button->setObjectName(QStringLiteral("fromTwainBtn"));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const FVTheme* theme = FVThemeManager::instance()->theme();
    const QPixmap image(theme ? theme->resource(QStringLiteral("creatoropg.svg")) : QString());
    // Without a theme or a readable picture the button keeps its text alone.
    if (!image.isNull())
        button->setIcon(image.scaled(button->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    connect(button, &QToolButton::clicked, this, &FVOPGRead::createEmptyFile);
    return button;
}

void FVOPGRead::funcBtnClicked()
{
    const QString path = getOpenFileName(mainWindow(), tr("打开文件"), QString(), tr("OPG文件(*.opg)"));
    if (path.isEmpty())
        return;
    if (mainWindow()) {
        if (FVChildFrame* shown = mainWindow()->findChildFrame(path)) {
            mainWindow()->setActiveSubWindow(shown);
            return;
        }
    }
    auto* window = new OPGChildFrame(mainWindow());
    if (!window->loadFile(path)) {
        // The reason and the cancel flag are read before the window is given up for deletion. A
        // cancelled open ends without a message, since the user asked for it.
        const QString why = window->openError();
        const bool cancelled = window->openCancelled();
        window->deleteLater();
        if (cancelled)
            return;
        FVMessageBox::information(mainWindow(), tr("错误"),
                                  why.isEmpty() ? tr("文档打开失败!") : tr("文档打开失败：%1").arg(why), 1024, 1);
        return;
    }
    if (mainWindow())
        mainWindow()->addChildFrame(window, true);
    window->reportUnreadComponents();
    trackSensorsEvent(QStringLiteral("OpenOPG"), QStringLiteral("anonymous"));
}

void FVOPGRead::createEmptyFile()
{
    auto* window = new OPGChildFrame(mainWindow());
    window->createEmptyFile();
    if (mainWindow())
        mainWindow()->addChildFrame(window, true);
    trackSensorsEvent(QStringLiteral("OpenOPG"), QStringLiteral("anonymous"));
}

// C linkage keeps the exported name unmangled, so the function can be looked up by its plain name
// in the loaded library.
extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow)
{
    return new FVOPGRead(mainWindow);
}
