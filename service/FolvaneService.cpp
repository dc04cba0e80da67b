/*
 * Runs one long-lived process that serves print commands, and single print jobs in processes of
 * their own. In the service, createApplication() either passes its arguments to a running instance
 * and exits, or listens; start() then makes the hidden window, and until that exists take() parks
 * arriving messages in m_early. stop() closes the socket first, then ends the jobs and deletes the
 * window. A job process goes through runJob() instead, with a window that lives for a single
 * message.
 */
#include "FolvaneService.h"

#include "CLogger.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "MainWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextCodec>
#include <QTranslator>
#include <QWidget>

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "FVPrintSet.h"

namespace {
const int kForwardTimeoutMs = 5000;
const char kJobEnv[] = "FV_PRINT_JOB";
const char kNotifyEnv[] = "FV_PRINT_NOTIFY";

// Nothing of the service reaches the screen: a window about to be shown is kept off it.
class NeverShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends the show event before it maps the window, so the attribute still takes effect
        // here; child widgets need none, as they appear only within their window.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow())
                w->setAttribute(Qt::WA_DontShowOnScreen, true);
        }
        return false;
    }
};

// The translations folder beside the program as invoked.
QString translationsFolder(const QString& program)
{
    int cut = program.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        cut = program.lastIndexOf(QLatin1Char('/'));
    return (cut < 0 ? program : program.left(cut)) + QStringLiteral("/translations");
}
} // namespace

bool FolvaneService::isJob() { return !qEnvironmentVariableIsEmpty(kJobEnv); }

int FolvaneService::runJob(int argc, char** argv)
{
    // A job outlives no service: killed with it, its spool folder goes at the next start.
    const pid_t service = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after prctl(); a changed parent id shows
    // that it went before that, and no signal would come.
    if (::getppid() != service)
        return 1;
    FVMessageBox::setServiceMode(true);
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Brantel"));
    app.setApplicationName(QStringLiteral("FVComponentClient"));
    app.setQuitOnLastWindowClosed(false);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    if (!FVThemeManager::instance()->setTheme(QStringLiteral("default"))) {
        LogLogA(5, "FolvaneService print job: no theme");
        return 1;
    }
    app.installEventFilter(new NeverShown(&app));
    auto* translator = new QTranslator(&app);
    translator->load(QStringLiteral("qt_zh_CN.qm"), translationsFolder(app.arguments().value(0)));
    QCoreApplication::installTranslator(translator);
    // The service logs how far a long job has come.
    FVPrintSet::setPageHook([](int drawn, QProgressDialog* progress) {
        std::printf("print-progress %d/%d\n", drawn, progress ? progress->maximum() : 0);
        // Without the flush, progress would sit in the buffer whenever stdout is a pipe, and reach
        // the reader late.
        std::fflush(stdout);
    });
    {
        MainWindow window(nullptr);
        window.setJobMode(qEnvironmentVariable(kNotifyEnv));
        window.handleMessage(qEnvironmentVariable(kJobEnv));
        // Posted notifications may still be under way, and the window goes at the end of this
        // scope, so they get their time here.
        window.waitForNotifications();
    }
    FVPrintSet::setPageHook({});
    // handleMessage() returns no result, so 0 says that the job ran through, not that anything was
    // printed.
    return 0;
}

FolvaneService::FolvaneService(int argc, char** argv)
    : QtService<QtSingleApplication>(argc, argv, QStringLiteral("Folvane service"))
{
    setServiceDescription(QStringLiteral("A Folvane service"));
    setServiceFlags(QtServiceBase::CanBeSuspended);
    FVMessageBox::setServiceMode(true);
}

FolvaneService::~FolvaneService() { delete m_window; }

void FolvaneService::createApplication(int& argc, char** argv)
{
    QtService<QtSingleApplication>::createApplication(argc, argv);
    QtSingleApplication* app = application();
    app->setOrganizationName(QStringLiteral("Brantel"));
    app->setApplicationName(QStringLiteral("FVComponentClient"));
    app->setQuitOnLastWindowClosed(false);
    const QStringList args = app->arguments();
    if (app->isRunning()) {
        bool delivered = true;
        if (args.size() <= 1)
            delivered = app->sendMessage(QString(), kForwardTimeoutMs);
        // The send stands before "&&", so a failed one does not keep later arguments from being
        // sent: with the second of three refused, all three are still tried and the status is 1.
        for (int i = 1; i < args.size(); ++i)
            delivered = app->sendMessage(args.at(i), kForwardTimeoutMs) && delivered;
        delete app;
        std::exit(delivered ? 0 : 1);
    }
    // A service that nobody can reach would only make every later start wait for it.
    if (!app->isListening()) {
        const QString why =
            QCoreApplication::translate("FolvaneService", "打印服务无法接收请求：%1").arg(app->peerError());
        LogLogA(5, "%s", why.toUtf8().constData());
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        delete app;
        // Queued log lines are written by another thread; releasing the logger drains them before
        // the process exits, so that the reason logged above is not lost.
        CLogger::Release();
        std::exit(1);
    }
    // Messages may come as soon as the socket listens, before start() has made the window: their
    // senders were told they were taken, so they are kept, not dropped.
    QObject::connect(app, &QtSingleApplication::messageReceived, app, [this](const QString& m) { take(m); });
    // The window goes before the application object does.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stop(); });
}

void FolvaneService::take(const QString& message)
{
    if (m_window)
        m_window->handleMessage(message);
    else
        m_early << message;
}

void FolvaneService::start()
{
    LogLogA(1, "FolvaneService::start()");
    QtSingleApplication* app = application();
    if (!app) {
        LogLogA(5, "QtSingleApplication not starts");
        return;
    }
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::setCodecForLocale(utf8);
    if (!FVThemeManager::instance()->setTheme(QStringLiteral("default"))) {
        LogLogA(5, "FolvaneService no Theme");
        QCoreApplication::exit(1);
        return;
    }
    app->installEventFilter(new NeverShown(app));
    // Done before the window exists, as the window starts the jobs: no job of this process can
    // have a folder yet.
    MainWindow::removeStaleSpool();
    m_window = new MainWindow(nullptr);
    auto* translator = new QTranslator(app);
    translator->load(QStringLiteral("qt_zh_CN.qm"), translationsFolder(app->arguments().value(0)));
    QCoreApplication::installTranslator(translator);
    const QStringList args = app->arguments();
    if (args.size() < 2)
        LogLogA(5, "FolvaneService no args");
    for (int i = 1; i < args.size(); ++i)
        m_window->handleMessage(args.at(i));
    const QStringList early = std::exchange(m_early, {});
    for (const QString& message : early)
        m_window->handleMessage(message);
}

void FolvaneService::stop()
{
    // Messages already acknowledged to their senders are still answered; none is taken after.
    if (QtSingleApplication* app = application())
        app->stopListening();
    if (m_window) {
        // Delivers queued calls now, while take() still finds a window; after the deletion they
        // would land in m_early and go unanswered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        m_window->endJobs();
    }
    delete m_window;
    // stop() is also tied to aboutToQuit, and the destructor deletes this pointer too, so null
    // keeps a second pass from deleting it twice.
    m_window = nullptr;
}
