/*
 * Filters, formats and writes log lines to standard error and an appended file, with one mutex
 * guarding settings and output alike. Info and debug calls share one path: the hook first, then
 * the filter, then both outputs. The file is opened only when a line first needs it.
 */
#include "Log.h"
#include "fvbase/datafolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

Log* Log::instance()
{
    static Log log;
    return &log;
}

Log::Log()
{
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("FV_LOG_LEVEL", &ok);
    // An unset or non-numeric variable leaves the threshold at 0.
    if (ok)
        m_threshold = env;
    m_debug = qEnvironmentVariableIsSet("FV_LOG_DEBUG");
    // Tests keep standard error quiet unless asked.
    m_stderr = !qEnvironmentVariableIsSet("FV_TEST_MODE") || m_debug;
    QString dir = fvbase::dataRoot();
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/FVSuite");
    m_path = dir + QStringLiteral("/log/fvsuite.log");
}

void Log::info(int level, const QString& text) { write(Info, level, text); }
void Log::debug(int level, const QString& text) { write(Debug, level, text); }

void Log::setThreshold(int level) { QMutexLocker l(&m_mutex); m_threshold = level; }
int Log::threshold() const { QMutexLocker l(&m_mutex); return m_threshold; }
void Log::setDebugEnabled(bool on) { QMutexLocker l(&m_mutex); m_debug = on; }
bool Log::debugEnabled() const { QMutexLocker l(&m_mutex); return m_debug; }
void Log::setEchoToStderr(bool on) { QMutexLocker l(&m_mutex); m_stderr = on; }
void Log::setCaptureHook(CaptureHook hook) { QMutexLocker l(&m_mutex); m_hook = std::move(hook); }

void Log::setLogFile(const QString& path)
{
    QMutexLocker l(&m_mutex);
    // Closing makes the next written line open the new path.
    if (m_file.isOpen())
        m_file.close();
    m_path = path;
}

QString Log::logFile() const { QMutexLocker l(&m_mutex); return m_path; }

void Log::write(Severity sev, int level, const QString& text)
{
    QMutexLocker l(&m_mutex);
    // Runs with the mutex held, and the mutex is not recursive: a hook that calls back into this
    // log would deadlock.
    if (m_hook)
        m_hook(sev, level, text);
    // With threshold 2, level 1 is dropped and level 2 is written.
    if (level < m_threshold || (sev == Debug && !m_debug))
        return;

    // The text goes in last, so a "%1" inside it is not taken for a placeholder.
    const QString line = QStringLiteral("%1 [%2] %3 %4\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                  sev == Debug ? QStringLiteral("D") : QStringLiteral("I"))
                             .arg(level)
                             .arg(text);
    const QByteArray bytes = line.toUtf8();
    if (m_stderr) {
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        fflush(stderr);
    }
    if (!m_file.isOpen() && !m_path.isEmpty()) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_file.setFileName(m_path);
        // The empty path also stops later calls from retrying, until setLogFile gives a new one.
        if (!m_file.open(QIODevice::Append | QIODevice::WriteOnly))
            m_path.clear(); // unwritable: keep to standard error only
    }
    if (m_file.isOpen()) {
        m_file.write(bytes);
        m_file.flush();
    }
}
