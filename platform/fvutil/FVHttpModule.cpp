// The network module (libFVHttp.so): FVHttpRequest over Qt's network library. Kept out of
// libFVUtil so that programs load Qt's network and Kerberos libraries with their first request.
#include "FVHttpRequest.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace {

// The request owns its manager, which owns the reply.
class NetworkRequest : public FVHttpRequest {
public:
    explicit NetworkRequest(QObject* parent) : FVHttpRequest(parent), m_manager(new QNetworkAccessManager(this)) {}

    QNetworkAccessManager* manager() const { return m_manager; }

    // Forwards the reply's signals as the request's own, so callers need no Qt network type. Both
    // entry points call it before control returns to the event loop, which drives the transfer.
    void take(QNetworkReply* reply)
    {
        m_reply = reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, &FVHttpRequest::metaDataChanged);
        connect(reply, &QNetworkReply::readyRead, this, &FVHttpRequest::readyRead);
        connect(reply, &QNetworkReply::finished, this, &FVHttpRequest::finished);
    }

    ~NetworkRequest() override
    {
        // Disconnecting comes first because abort() emits finished(), which must not reach
        // listeners through a half-destroyed request. The reply still exists here: the manager, a
        // child, goes only in ~QObject, after this body.
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
    }

    qint64 declaredLength() const override
    {
        const QVariant v = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        // A missing header gives -1, while a declared length of 0 stays 0.
        return v.isValid() ? v.toLongLong() : -1;
    }
    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    // Qt also turns HTTP statuses such as 404 into a reply error, so this is true for them too.
    bool failed() const override { return !m_reply || m_reply->error() != QNetworkReply::NoError; }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }
    int httpStatus() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

private:
    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
};

} // namespace

// C linkage keeps the symbol name plain for the lookup by text in FVHttpRequest::get. Name and
// parameters must stay in step with GetFn there, as no compiler check spans the two.
extern "C" Q_DECL_EXPORT FVHttpRequest* fvHttpGet(const QUrl& url, qint64 bufferSize, QObject* parent)
{
    auto* request = new NetworkRequest(parent);
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = request->manager()->get(req);
    // Once the buffer is full Qt stops reading from the network until readAll() makes room, so a
    // caller with a bound must read as data arrives.
    reply->setReadBufferSize(bufferSize);
    request->take(reply);
    return request;
}

extern "C" Q_DECL_EXPORT FVHttpRequest* fvHttpPostForm(const QUrl& url, const FVHttpRequest::FormPart& part,
                                                       QObject* parent)
{
    auto* request = new NetworkRequest(parent);
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart http;
    for (const auto& header : part.headers)
        http.setRawHeader(header.first, header.second);
    if (part.device) {
        http.setBodyDevice(part.device);
        // The body is read while it is being sent, so the device must live as long as the
        // transfer. Parenting it here, and the form to the reply below, frees both with the reply.
        part.device->setParent(multi);
    } else {
        http.setBody(part.body);
    }
    multi->append(http);
    QNetworkReply* reply = request->manager()->post(QNetworkRequest(url), multi);
    multi->setParent(reply);
    request->take(reply);
    return request;
}
