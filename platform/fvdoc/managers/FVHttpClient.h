// A small HTTP client for remote documents: one GET or POST at a time per instance.
#ifndef FVHTTPCLIENT_H
#define FVHTTPCLIENT_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class FVHttpRequest;
class QTemporaryFile;

class FVHttpClient : public QObject {
    Q_OBJECT
public:
    explicit FVHttpClient(QObject* parent = nullptr);
    ~FVHttpClient() override;

    // Only http and https URLs are fetched; false (and no signal) for anything else. The body
    // goes to a private temporary file named with `suffix`, never into memory, and is given up
    // past kMaxDownload bytes; finished() carries no data, takeFile() hands the file over.
    bool get(const QString& url, const QString& suffix = QString());
    // The downloaded file after a successful get(), owned by the caller; null otherwise.
    std::unique_ptr<QTemporaryFile> takeFile();
    static const qint64 kMaxDownload;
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
    // Moves what arrived into the file; gives up past the size bound.
    void storeArrived();
    // Reports `error` from the event loop, as a request that could not start.
    void failLater(const QString& error);
    QPointer<FVHttpRequest> m_reply;
    std::unique_ptr<QTemporaryFile> m_file;
    bool m_tooLarge = false;
};

#endif
