/*
 * Runs a service inside the process that starts it, or answers one command-line option and
 * returns. The constructor stores the arguments, then exec() looks at the first one and leads
 * either to handleOption(), which only prints and returns a status, or to runInProcess(), which
 * creates the application, runs its event loop and deletes it. During a run, SIGTERM and SIGINT
 * travel as a byte through a file-wide socket pair, because a signal handler can neither receive
 * an object nor safely call Qt.
 */
#include "QtService.h"

#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
QtServiceBase* g_instance = nullptr;
// The handler writes to [1] and the event loop reads from [0]; both are -1 again after a completed
// run.
int g_signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the byte.
    ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    (void)n;
}

struct Option {
    const char* shortName;
    const char* longName;
    const char* help;
};

// exec() and handleOption() compare against these long names as literals, so a renamed entry must
// be changed there too.
const Option kOptions[] = {
    {"-e", "-exec", "run the service in this process"},
    {"-i", "-install", "install the service"},
    {"-u", "-uninstall", "uninstall the service"},
    {"-v", "-version", "print the service's name, description and state"},
    {"-t", "-terminate", "stop the running service"},
    {"-p", "-pause", "pause the running service"},
    {"-r", "-resume", "resume the paused service"},
    {"-c", "-command", "send a command code to the running service"},
    {"-h", "-help", "print this help"},
};

// The option's long name, or null when the text is no option of the kit.
const char* optionName(const QString& arg)
{
    for (const Option& o : kOptions)
        if (arg == QLatin1String(o.shortName) || arg == QLatin1String(o.longName))
            return o.longName;
    return nullptr;
}
} // namespace

// argv holds copies of the pointers only; the strings still belong to the caller.
struct QtServiceBase::Private {
    QString name;
    QString description;
    ServiceFlags flags = Default;
    int argc = 0;
    std::vector<char*> argv;
};

QtServiceBase::QtServiceBase(int argc, char** argv, const QString& name) : d(new Private)
{
    d->name = name;
    d->argv.assign(argv, argv + argc);
    // Keeps the C convention that argv[argc] is null; the terminator is not counted in argc.
    d->argv.push_back(nullptr);
    d->argc = argc;
    g_instance = this;
}

QtServiceBase::~QtServiceBase()
{
    // A service made later has replaced the pointer, and its entry must survive this one's end.
    if (g_instance == this)
        g_instance = nullptr;
}

QString QtServiceBase::serviceName() const { return d->name; }
QString QtServiceBase::serviceDescription() const { return d->description; }
void QtServiceBase::setServiceDescription(const QString& description) { d->description = description; }
QtServiceBase::ServiceFlags QtServiceBase::serviceFlags() const { return d->flags; }
void QtServiceBase::setServiceFlags(ServiceFlags flags) { d->flags = flags; }
QtServiceBase* QtServiceBase::instance() { return g_instance; }

// Only argv[1] is examined; text that is no option starts a run and stays in place for the
// application.
int QtServiceBase::exec()
{
    if (d->argc > 1) {
        const QString first = QString::fromLocal8Bit(d->argv[1]);
        const char* option = optionName(first);
        if (option && std::strcmp(option, "-exec") == 0) {
            // The application must not see the kit's own option: "prog -e x" with argc 3 becomes
            // "prog x" with argc 2, the null still last.
            d->argv.erase(d->argv.begin() + 1);
            --d->argc;
        } else if (option) {
            return handleOption(QString::fromLatin1(option));
        }
    }
    return runInProcess();
}

int QtServiceBase::handleOption(const QString& option)
{
    const QByteArray name = d->name.toLocal8Bit();
    if (option == QLatin1String("-version")) {
        std::printf("The service\n\t\"%s\"\n\t%s\nruns in the process that starts it; it is not installed.\n",
                    name.constData(), d->description.toLocal8Bit().constData());
        return 0;
    }
    if (option == QLatin1String("-help")) {
        std::printf("%s\n\t[no option]\trun the service in this process\n", name.constData());
        for (const Option& o : kOptions)
            std::printf("\t%s(%s)\t%s\n", o.shortName, o.longName, o.help);
        return 0;
    }
    // Installing and controlling need a system service manager and a control channel, which an
    // in-process service does not have.
    std::fprintf(stderr, "The service \"%s\": %s is not available for an in-process service\n", name.constData(),
                 option.toLocal8Bit().constData());
    return 1;
}

int QtServiceBase::runInProcess()
{
    // Caught from the start, so that a stop request during start-up is not lost: it waits in the
    // pipe until the event loop runs.
    const bool catching = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0;
    if (catching) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    }
    // Qt keeps the reference to argc and may remove arguments it handles, hence the members rather
    // than locals.
    createApplication(d->argc, d->argv.data());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return -1;
    if (catching) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
            char byte;
            ssize_t n = ::read(g_signalPipe[0], &byte, 1);
            (void)n;
            QCoreApplication::exit(0);
        });
    }
    // Deferred until the loop runs, since a quit requested by start() before then would have no
    // effect.
    QTimer::singleShot(0, app, [this] { start(); });
    const int rc = executeApplication();
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // Deletes the notifier, its child, before the descriptor it watches is closed. The default
    // signal actions are already back, so the handler cannot write to a closed pair.
    delete app;
    if (catching) {
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    return rc;
}
