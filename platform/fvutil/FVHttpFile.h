#pragma once
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Uploads a local file to an address (multipart POST, field "file").
class FVHttpFile : public QObject
{
    Q_OBJECT
public:
    explicit FVHttpFile(QObject* parent = nullptr);

    void uploadFile(const QString& url, const QString& localPath);
    QString errorString() const { return m_error; }

signals:
    void uploadURLFinished();
    void uploadURLError();

private:
    void finish(QNetworkReply* reply);

    QNetworkAccessManager* m_nam = nullptr;
    QString m_error;
};
