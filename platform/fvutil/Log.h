#pragma once
#include <QString>
#include <QMutex>
#include <QFile>
#include <functional>

// Process-wide plug-in log: one line per call, to a log file and standard error.
class Log
{
public:
    enum Severity { Info = 0, Debug = 1 };
    using CaptureHook = std::function<void(Severity, int level, const QString& text)>;

    static Log* instance();

    void info(int level, const QString& text);
    void debug(int level, const QString& text);

    // Lines with a level below the threshold are dropped; debug lines only when debug is on.
    void setThreshold(int level);
    int threshold() const;
    void setDebugEnabled(bool on);
    bool debugEnabled() const;
    void setLogFile(const QString& path);
    QString logFile() const;
    void setEchoToStderr(bool on);

    // Tests record every call here (before the threshold applies).
    void setCaptureHook(CaptureHook hook);

private:
    Log();
    void write(Severity sev, int level, const QString& text);

    mutable QMutex m_mutex;
    QFile m_file;
    QString m_path;
    int m_threshold = 0;
    bool m_debug = false;
    bool m_stderr = true;
    CaptureHook m_hook;
};
