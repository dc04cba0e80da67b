/*
 * Makes an application object the front of one QtLocalPeer: each constructor creates the peer and
 * relays its messageReceived signal as the application's own, and the remaining methods pass their
 * call straight to it.
 */
#include "QtSingleApplication.h"
#include "QtLocalPeer.h"

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool gui) : QApplication(argc, argv)
{
    // The value changes nothing: a QApplication is built either way.
    Q_UNUSED(gui);
    m_peer = new QtLocalPeer(this);
    // Connects signal to signal, so a message reaches the application's listeners without a slot
    // in between.
    connect(m_peer, &QtLocalPeer::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv) : QApplication(argc, argv)
{
    m_peer = new QtLocalPeer(this, id);
    connect(m_peer, &QtLocalPeer::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication() = default;

bool QtSingleApplication::isRunning() { return m_peer->isClient(); }

QString QtSingleApplication::id() const { return m_peer->applicationId(); }

bool QtSingleApplication::isListening() const { return m_peer->isListening(); }

QString QtSingleApplication::peerError() const { return m_peer->errorString(); }

void QtSingleApplication::stopListening() { m_peer->stopListening(); }

bool QtSingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    return m_peer->sendMessage(message, timeoutMs);
}
