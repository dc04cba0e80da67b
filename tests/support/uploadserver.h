// What the saving tests share: an HTTP server on 127.0.0.1 that takes uploads (it keeps each
// request's target and body), and a window whose upload address a test sets.
#pragma once
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace fvtest {

// Records the requests it gets and answers each with `status`.
class UploadServer : public QTcpServer {
public:
    explicit UploadServer(int status) : m_status(status)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    QStringList targets;      // the request targets, in order
    QList<QByteArray> bodies; // the request bodies, in order

private:
    void read(QTcpSocket* s)
    {
        m_buffer[s] += s->readAll();
        const QByteArray& b = m_buffer[s];
        const int head = b.indexOf("\r\n\r\n");
        if (head < 0)
            return;
        int length = 0;
        for (const QByteArray& line : b.left(head).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        if (b.size() < head + 4 + length)
            return;
        targets << QString::fromLatin1(b.split(' ').value(1));
        bodies << b.mid(head + 4, length);
        const QByteArray reply = m_status == 200
                                     ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
                                     : "HTTP/1.1 500 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        s->write(reply);
        s->disconnectFromHost();
        m_buffer.remove(s);
    }
    int m_status;
    QMap<QTcpSocket*, QByteArray> m_buffer;
};

// Document window class W with an upload address set by the test.
template <class W>
class UploadAddressWindow : public W {
public:
    using W::W;
    void setUploadUrl(const QString& url) { this->m_uploadUrl = url; }
};

} // namespace fvtest
