#include "FVHttpFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

FVHttpFile::FVHttpFile(QObject* parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{
}

void FVHttpFile::uploadFile(const QString& url, const QString& localPath)
{
    m_error.clear();
    const QUrl target(url);
    auto* file = new QFile(localPath);
    if (!target.isValid() || target.scheme().isEmpty() || !file->open(QIODevice::ReadOnly)) {
        m_error = target.isValid() ? file->errorString() : QStringLiteral("invalid address");
        delete file;
        // Report asynchronously, as a real upload would.
        QTimer::singleShot(0, this, &FVHttpFile::uploadURLError);
        return;
    }
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    const QString name = QFileInfo(localPath).fileName().replace(QLatin1Char('"'), QLatin1Char('_'));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name));
    part.setBodyDevice(file);
    file->setParent(multi);
    multi->append(part);

    QNetworkReply* reply = m_nam->post(QNetworkRequest(target), multi);
    multi->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void FVHttpFile::finish(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        emit uploadURLFinished();
    } else {
        m_error = reply->errorString();
        emit uploadURLError();
    }
}
