/*
 * Downloads a web address into a temporary file or posts one file as a form, one request at a
 * time. get() and post() only start the transfer; the outcome comes through finished(), whose
 * error string is empty on success. A download passes through storeArrived() into m_file, up to
 * kMaxDownload bytes, and is collected with takeFile() after finished(). postAndWait() wraps
 * post() in a local event loop for callers that need the result at once.
 */
#include "FVHttpClient.h"

#include "FVHttpRequest.h"

#include <fvbase/location.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

const qint64 FVHttpClient::kMaxDownload = 512LL * 1024 * 1024;

FVHttpClient::FVHttpClient(QObject* parent) : QObject(parent) {}

FVHttpClient::~FVHttpClient()
{
    // Disconnected first, so that nothing abort() emits reaches a client being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void FVHttpClient::failLater(const QString& error)
{
    // Deferred to the event loop, so get() and post() return first and postAndWait() is already
    // inside loop.exec() when its quit() comes. The context object drops the call if the client is
    // gone by then.
    QTimer::singleShot(0, this, [this, error] { emit finished(QByteArray(), error); });
}

bool FVHttpClient::isRemote(const QString& text)
{
    return fvbase::isWebAddress(text);
}

// A name in the query wins over the path, and directories are cut off: fileName=docs/a.pdf gives
// a.pdf. A path ending in a slash gives an empty name.
QString FVHttpClient::remoteFileName(const QString& url)
{
    const QUrl u(url.trimmed());
    const QUrlQuery q(u);
    for (const char* key : {"fileName", "filename"}) {
        const QString v = q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        if (!v.isEmpty())
            return QFileInfo(v).fileName();
    }
    return QFileInfo(u.path(QUrl::FullyDecoded)).fileName();
}

// False means that nothing was started and no finished() will follow.
bool FVHttpClient::get(const QString& url, const QString& suffix)
{
    if (!isRemote(url) || m_reply)
        return false;
    // Only a plain suffix goes into the file name.
    QString ext;
    for (const QChar c : suffix.left(8))
        if (c.isLetterOrNumber() && c.unicode() < 128)
            ext += c;
    // QTemporaryFile creates the file readable by its owner only.
    QString pattern = QStringLiteral("fv-download-XXXXXX");
    if (!ext.isEmpty())
        pattern += QStringLiteral(".") + ext;
    m_file.reset(new QTemporaryFile(QDir::temp().filePath(pattern)));
    if (!m_file->open()) {
        m_file.reset();
        return false;
    }
    m_tooLarge = false;
    QString why;
    // The reply keeps at most 1 MB before it is read into the file.
    m_reply = FVHttpRequest::get(QUrl(url.trimmed()), 1 << 20, this, &why);
    if (!m_reply) {
        m_file.reset();
        failLater(why);
        return true;
    }
    connect(m_reply.data(), &FVHttpRequest::metaDataChanged, this, [this] {
        // Stops early when the declared length is over the limit; storeArrived() catches a length
        // that was not declared.
        if (m_reply && m_reply->declaredLength() > kMaxDownload) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply.data(), &FVHttpRequest::readyRead, this, &FVHttpClient::storeArrived);
    connect(m_reply.data(), &FVHttpRequest::finished, this, &FVHttpClient::onFinished);
    return true;
}

void FVHttpClient::storeArrived()
{
    if (!m_reply || !m_file || m_tooLarge)
        return;
    const QByteArray chunk = m_reply->readAll();
    // Checked before writing, so the file never grows past the limit. The flag is set before
    // abort(), so onFinished() finds it even if the abort ends the request at once.
    if (m_file->pos() + chunk.size() > kMaxDownload) {
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    if (m_file->write(chunk) != chunk.size())
        m_reply->abort();
}

// Hands over ownership. The result is null after a failed download or a second call.
std::unique_ptr<QTemporaryFile> FVHttpClient::takeFile()
{
    return std::move(m_file);
}

bool FVHttpClient::post(const QString& url, const QByteArray& body, const QString& fileName)
{
    if (!isRemote(url) || m_reply)
        return false;
    FVHttpRequest::FormPart part;
    // Quotes in the name would break the header; keep the name printable.
    QString name = QFileInfo(fileName).fileName();
    name.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    part.headers = {
        {"Content-Disposition", QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name).toUtf8()},
        {"Content-Type", "application/octet-stream"}};
    part.body = body;
    QString why;
    m_reply = FVHttpRequest::postForm(QUrl(url.trimmed()), part, this, &why);
    if (!m_reply) {
        failLater(why);
        return true;
    }
    connect(m_reply.data(), &FVHttpRequest::finished, this, &FVHttpClient::onFinished);
    return true;
}

void FVHttpClient::onFinished()
{
    FVHttpRequest* r = m_reply.data();
    if (!r)
        return;
    // Fetches bytes that arrived after the last readyRead. It must run before m_reply is cleared,
    // which storeArrived() reads from, and before m_tooLarge is tested.
    if (m_file && !r->failed())
        storeArrived();
    // Cleared before finished() is emitted, so a connected slot can start the next request.
    m_reply = nullptr;
    QString error;
    QByteArray data;
    const int status = r->httpStatus();
    // Tested first, so that the size is reported and not the abort it caused.
    if (m_tooLarge)
        error = QStringLiteral("文档超过 %1 MB，未下载").arg(kMaxDownload / (1024 * 1024));
    else if (r->failed())
        error = r->errorString();
    else if (status >= 400)
        error = QStringLiteral("HTTP %1").arg(status);
    else if (m_file && !m_file->flush())
        error = m_file->errorString();
    else if (!m_file)
        data = r->readAll();
    if (!error.isEmpty())
        m_file.reset();
    // Deferred, because this runs inside a signal of the reply itself.
    r->deleteLater();
    emit finished(data, error);
}

bool FVHttpClient::postAndWait(const QString& url, const QByteArray& body, const QString& fileName,
                               QString* error, int timeoutMs)
{
    FVHttpClient client;
    QEventLoop loop;
    // Stands as the error if the timer ends the loop before finished() arrives.
    QString err = QStringLiteral("上传超时");
    bool done = false;
    connect(&client, &FVHttpClient::finished, &loop, [&](const QByteArray&, const QString& e) {
        err = e;
        done = true;
        loop.quit();
    });
    if (!client.post(url, body, fileName)) {
        if (error)
            *error = QStringLiteral("无效的上传地址");
        return false;
    }
    // After a timeout the local client goes out of scope, and its destructor aborts the upload.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!done || !err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}
