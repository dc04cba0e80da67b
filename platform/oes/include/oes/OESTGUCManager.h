#pragma once
// The remote-signing client. None is installed with the suite: hasTGUCManager() answers false
// until a client is installed (tests install a recording stand-in through installStandIn).

#include "OESRecords.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class FVFixedChildFrame;

namespace OES {

// The three actions of ShowSignDialog: electronic seal, key (UKey) and scan signing.
extern const char* const strModeAction;
extern const char* const strUKeyAction;
extern const char* const strScanAction;

// The query of a ShowSignDialog request: "pagesize=<pages>&fileName=<name>&SignatureMode=<mode>",
// then "&isNeedAuthOrg=1" when asked. The name is encoded so that it cannot add or override a key.
QString remoteSignQuery(int pages, const QString& fileName, int mode, bool needsAuthOrg);

class TGUCManager : public QObject {
    Q_OBJECT
public:
    static TGUCManager* instance();

    // One call of ShowSignDialog as the client received it.
    struct SignRequest {
        QString action;
        QByteArray query; // UTF-8
        QByteArray title; // UTF-8
        long windowId = 0;
    };
    // Answers a request with a new record (the caller takes it) or null for "cancelled".
    using Answer = std::function<stSignature*(const SignRequest&)>;

    bool hasTGUCManager() const { return m_installed; }
    // The window that owns the client's dialogs; not owned.
    void SetParent(FVFixedChildFrame* window);
    FVFixedChildFrame* parentWindow() const { return m_parent; }
    // Runs the client's signing dialog; null when cancelled or when no client is installed.
    stSignature* ShowSignDialog(const char* action, const QByteArray& queryUtf8, const QByteArray& titleUtf8,
                                long windowId, int, int);
    QString ClientCode() const { return m_clientCode; }

    // A client that records every request and answers it with `answer`; clientCode is its code.
    void installStandIn(const Answer& answer, const QString& clientCode);
    // Back to no client; the records are cleared.
    void uninstall();
    QList<SignRequest> requests() const { return m_requests; }

private:
    TGUCManager() = default;

    bool m_installed = false;
    Answer m_answer;
    QString m_clientCode;
    FVFixedChildFrame* m_parent = nullptr;
    QList<SignRequest> m_requests;
};

} // namespace OES
