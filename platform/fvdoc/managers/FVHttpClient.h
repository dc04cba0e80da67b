// A small HTTP client for remote documents: one GET or POST at a time per instance.
#ifndef FVHTTPCLIENT_H
#define FVHTTPCLIENT_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

class FVHttpClient : public QObject {
    Q_OBJECT
public:
    explicit FVHttpClient(QObject* parent = nullptr);
    ~FVHttpClient() override;

    // Only http and https URLs are fetched; false (and no signal) for anything else.
    bool get(const QString& url);
    bool post(const QString& url, const QByteArray& body, const QString& fileName);
    // Blocks with a local event loop until the upload ends; false with *error on failure.
    static bool postAndWait(const QString& url, const QByteArray& body, const QString& fileName,
                            QString* error, int timeoutMs = 60000);
    static bool isRemote(const QString& text);
    // The file name a URL names (its last path segment, or "fileName"/"fileID" items).
    static QString remoteFileName(const QString& url);

signals:
    // Exactly one per request: error is empty on success.
    void finished(const QByteArray& data, const QString& error);

private:
    void onFinished();
    QNetworkAccessManager* m_nam;
    QPointer<QNetworkReply> m_reply;
};

#endif
