#pragma once
// The engine's debug messages (category "fv.fixdoc") while an EngineLog lives, from every
// thread: what a test reads of where a render stopped inside the engine. One at a time.

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

class EngineLog {
public:
    EngineLog()
    {
        s_log = this;
        QLoggingCategory::setFilterRules(QStringLiteral("fv.fixdoc.debug=true"));
        m_previous = qInstallMessageHandler(&EngineLog::handle);
    }
    ~EngineLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_log = nullptr;
    }
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    // Whether a message matched `pattern`; its first captured number in *number when asked.
    bool has(const QString& pattern, int* number = nullptr) const
    {
        const QRegularExpression re(pattern);
        for (const QString& m : messages()) {
            const QRegularExpressionMatch match = re.match(m);
            if (match.hasMatch()) {
                if (number)
                    *number = match.captured(1).toInt();
                return true;
            }
        }
        return false;
    }
    // Called with each message on the thread that logs it, before it is kept (set before the
    // work logs).
    std::function<void(const QString&)> onMessage;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        EngineLog* log = s_log;
        if (log && context.category && qstrcmp(context.category, "fv.fixdoc") == 0) {
            if (log->onMessage)
                log->onMessage(message);
            QMutexLocker lock(&log->m_mutex);
            log->m_messages << message;
        }
        if (log && log->m_previous)
            log->m_previous(type, context, message);
    }
    inline static EngineLog* s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};
