// A small HTTP server for the document windows' remote files.
#pragma once
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace fvtest {

// Serves files over HTTP on 127.0.0.1; a held request is answered when released; a path
// without a file answers 404.
class HttpServer : public QTcpServer
{
public:
    HttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, &HttpServer::onConnection);
        // Port 0 lets the system pick a free port, so several servers can run side by side; url()
        // asks serverPort() for the number.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
    void setFile(const QString& path, const QByteArray& body) { m_files.insert(path, body); }
    void setHold(bool hold) { m_hold = hold; }
    int pending() const { return m_held.size(); }
    void release()
    {
        // Emptying m_held before answering keeps the walk on a private copy. m_hold is untouched,
        // so requests that arrive afterwards are still held until setHold(false).
        const auto held = m_held;
        m_held.clear();
        for (const auto& h : held)
            if (h.first)
                answer(h.first, h.second);
    }

private:
    void onConnection()
    {
        while (QTcpSocket* s = nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                // peek() leaves the bytes in the socket, so a header that comes in pieces is
                // looked at whole on the next readyRead; readAll() drains it once the blank line
                // is there.
                const QByteArray request = s->peek(s->bytesAvailable());
                if (!request.contains("\r\n\r\n"))
                    return;
                s->readAll();
                const QString path = QString::fromLatin1(request.split(' ').value(1));
                if (m_hold)
                    m_held.append({s, path});
                else
                    answer(s, path);
            });
        }
    }
    void answer(QTcpSocket* s, const QString& path)
    {
        // Drops a query: "/a.ofd?x=1" finds the file set as "/a.ofd", so names given to setFile()
        // need the leading slash.
        const QString p = QUrl(path).path();
        QByteArray reply;
        if (m_files.contains(p)) {
            const QByteArray body = m_files.value(p);
            reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        s->write(reply);
        // Closes only after the queued reply has been sent.
        s->disconnectFromHost();
    }

    QMap<QString, QByteArray> m_files;
    bool m_hold = false;
    // The QPointer turns null when its socket is deleted, which release() checks before answering.
    QList<QPair<QPointer<QTcpSocket>, QString>> m_held;
};

} // namespace fvtest
