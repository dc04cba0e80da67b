#pragma once
#include <QApplication>
#include <QString>

class QtLocalPeer;

// A QApplication that knows whether another instance of the same program (same file path, same
// user) runs, and forwards messages to it.
class QtSingleApplication : public QApplication {
    Q_OBJECT
public:
    // gui is kept for the callers' sake: a Qt 5 QApplication always has a GUI.
    QtSingleApplication(int& argc, char** argv, bool gui = true);
    QtSingleApplication(const QString& id, int& argc, char** argv);
    ~QtSingleApplication() override;

    // True when another instance serves; otherwise this instance starts serving.
    bool isRunning();
    QString id() const;
    // Delivers one message to the running instance; false when it did not take it within timeoutMs.
    bool sendMessage(const QString& message, int timeoutMs = 5000);
    // After isRunning() answered false: whether this instance serves, and why not.
    bool isListening() const;
    QString peerError() const;
    // Takes no more messages from other instances; those already taken are still delivered.
    void stopListening();

signals:
    void messageReceived(const QString& message);

private:
    QtLocalPeer* m_peer = nullptr;
};
