#pragma once
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Runs in the peer's own thread: accepts connections, queues each complete message to the peer and
// acknowledges it at once, so that a sender never waits for the serving program's busy GUI thread.
// Owns the server.
class QtLocalReceiver : public QObject {
    Q_OBJECT
public:
    explicit QtLocalReceiver(QLocalServer* server);

signals:
    // One per message, in the order they arrived.
    void received(const QString& message);

private:
    void accept(QLocalSocket* socket);
    QLocalServer* m_server;
};
