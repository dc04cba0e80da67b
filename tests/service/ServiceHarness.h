// Driving the real print service from a test: a private copy of the program (its own log folder and
// instance socket), the client's shared-memory segments, the notice listener on 127.0.0.1:7090.
#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>

#include <sys/types.h>

namespace svctest {

// Held for a whole test program: port 7090 and the service's notices are shared by every checkout
// on the machine.
class MachineLock {
public:
    MachineLock();
    ~MachineLock();

private:
    int m_fd = -1;
};

// A copy of FVComponentClient in bin/ of its own folder.
class ServiceCopy {
public:
    // brokenTheme: an installed "default" theme that cannot be read.
    bool make(bool brokenTheme = false);
    QString exe() const { return m_exe; }
    QString folder() const { return m_dir.path(); }
    // Everything its logger wrote.
    QString logText() const;
    QStringList logFiles() const;
    QString socketPath() const;

    // Starts the serving instance and waits until its instance socket listens.
    bool start(const QStringList& args = {}, const QString& display = QString());
    QProcess& process() { return m_proc; }
    qint64 pid() const { return m_proc.processId(); }
    // SIGTERM and the exit status; -1 when it did not end within 30 s.
    int terminate();
    // Hands one message over the instance socket (as a later start does); true once taken.
    bool send(const QString& message) const;
    // A later start with args; its exit status (-1 on time-out).
    int forward(const QStringList& args, int timeoutMs = 30000) const;
    QProcessEnvironment environment(const QString& display = QString()) const;

private:
    QTemporaryDir m_dir;
    QString m_exe;
    QProcess m_proc;
};

// The client's two segments for a request file.
class Segments {
public:
    explicit Segments(const QString& folder, const QString& name = QStringLiteral("request"));
    ~Segments();
    // Creates both segments (request: the bytes and a NUL, at least requestSize; response:
    // responseSize) and keeps them attached. fillNoNul writes the bytes without a NUL, filling
    // the segment exactly.
    bool create(const QByteArray& request, size_t responseSize = 65536, size_t requestSize = 0, bool fillNoNul = false);
    QString path() const { return m_path; }
    // Waits until the service asked for the segments' removal; false on time-out.
    bool waitAnswered(int timeoutMs = 120000) const;
    // The response text up to its NUL (or the whole segment when there is none).
    QByteArray response() const;
    QByteArray responseRaw() const;
    // Detaches; afterwards exists() tells whether the system still has a segment of each key.
    void detach();
    bool requestExists() const;
    bool responseExists() const;
    int requestId() const { return m_reqId; }

private:
    QString m_path;
    key_t m_reqKey = -1, m_resKey = -1;
    int m_reqId = -1, m_resId = -1;
    void* m_req = nullptr;
    void* m_res = nullptr;
    size_t m_resSize = 0;
};

// Records every TCP connection to 127.0.0.1:7090 and the bytes it sent.
class NoticeListener : public QObject {
public:
    bool listen();
    // Why listen() failed, for the test's message.
    QString portTakenText() const;
    // The texts of the connections so far, one per connection, in order of connection.
    QStringList received() const;
    bool waitFor(int connections, const QString& lastText, int timeoutMs = 120000) const;

private:
    QTcpServer m_server;
    QList<QByteArray*> m_data;
};

// A minimal HTTP server on loopback: records POST bodies, serves GET files with a delay.
class HttpServer : public QObject {
public:
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;
    void serve(const QString& path, const QByteArray& body, int delayMs = 0);
    // Never answers GETs of path.
    void hang(const QString& path);
    // Answers GETs of path with body only once release(path) is called.
    void hold(const QString& path, const QByteArray& body);
    void release(const QString& path);
    // How many GETs of path came.
    int gets(const QString& path) const { return m_gets.value(path); }
    QList<QByteArray> posts() const { return m_posts; }

private:
    void onConnection();
    QTcpServer m_server;
    QList<QByteArray> m_posts;
    struct File {
        QByteArray body;
        int delayMs = 0;
        bool hang = false;
        bool held = false;
    };
    QMap<QString, File> m_files;
    QMap<QString, int> m_gets;
    // The answers of held paths, sent by release().
    QMultiMap<QString, std::function<void()>> m_waiting;
};

// The JSON of a "printFile" request.
QByteArray printRequest(const QString& file, const QString& printer, const QString& pages = QStringLiteral("1"),
                        const QJsonObject& extraParams = QJsonObject());

} // namespace svctest
