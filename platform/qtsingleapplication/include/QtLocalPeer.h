#pragma once
#include <QObject>
#include <QString>

#include <memory>

// One end of the single-instance channel: a user-only local socket named after the application id.
// The first peer that finds no server becomes the server; the others send it messages.
class QtLocalPeer : public QObject {
    Q_OBJECT
public:
    // appId empty: the program's file path.
    explicit QtLocalPeer(QObject* parent = nullptr, const QString& appId = QString());
    ~QtLocalPeer() override;

    // True when another process serves this id; otherwise this peer starts serving (when it can)
    // and answers false.
    bool isClient();
    // Delivers one message to the serving process; true once it acknowledged receipt within
    // timeoutMs milliseconds.
    bool sendMessage(const QString& message, int timeoutMs);
    // Takes no more messages. Every message a sender was told was taken is queued to this
    // peer's thread by then, to be delivered when its events are next processed.
    void stopListening();
    QString applicationId() const;
    // True while this peer serves its id.
    bool isListening() const;
    // Why this peer can neither serve nor send (no private folder, the name held by another user,
    // the socket refused), in the user's words; empty when nothing failed.
    QString errorString() const;
    // Full path of the local socket of this id.
    QString socketPath() const;

    // The socket path for an application id, in a folder of this user's with mode 0700 (checked):
    // the session's (XDG_RUNTIME_DIR) when it is such a folder, else "fv-singleapp-<uid>" under
    // the temp folder, made only when that folder is this user's or root's with the sticky bit.
    // Empty when no such folder can be had (problem, when given, says why): the peer then neither
    // serves nor sends.
    static QString socketPathFor(const QString& appId, QString* problem = nullptr);

signals:
    // One per received message, in the order the messages arrived.
    void messageReceived(const QString& message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
