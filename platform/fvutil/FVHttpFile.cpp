/*
 * Sends a local file as a one-part form POST and reports the outcome by signal. uploadFile opens
 * the file and passes it to an FVHttpRequest, whose finished() leads to finish, where the status
 * decides which signal goes out. m_error is cleared at each start and holds the reason of the
 * latest failure.
 */
#include "FVHttpFile.h"

#include "FVHttpRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

FVHttpFile::FVHttpFile(QObject* parent) : QObject(parent) {}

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
    FVHttpRequest::FormPart part;
    // A quote would end the quoted filename early: a"b.pdf is sent as a_b.pdf.
    const QString name = QFileInfo(localPath).fileName().replace(QLatin1Char('"'), QLatin1Char('_'));
    part.headers = {
        {"Content-Type", "application/octet-stream"},
        {"Content-Disposition", QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name).toUtf8()}};
    part.device = file;
    // The file now belongs to the request; postForm deletes it even when it answers null.
    FVHttpRequest* request = FVHttpRequest::postForm(target, part, this, &m_error);
    if (!request) {
        QTimer::singleShot(0, this, &FVHttpFile::uploadURLError);
        return;
    }
    connect(request, &FVHttpRequest::finished, this, [this, request] { finish(request); });
}

void FVHttpFile::finish(FVHttpRequest* request)
{
    request->deleteLater();
    const int status = request->httpStatus();
    if (!request->failed() && status >= 200 && status < 300) {
        emit uploadURLFinished();
    } else {
        m_error = request->errorString();
        emit uploadURLError();
    }
}
