#pragma once
#include <QObject>
#include <QString>

class FVHttpRequest;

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
    void finish(FVHttpRequest* request);

    QString m_error;
};
