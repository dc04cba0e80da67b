#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QIODevice;
class QUrl;

// One HTTP request in flight. Qt's network library, and the Kerberos libraries it pulls in, come
// with the module libFVHttp.so, loaded on the first request rather than with every program.
// A request works in the thread that makes it (which runs an event loop); it is a child of
// `parent` and ends with it, an unfinished one aborting.
class FVHttpRequest : public QObject {
    Q_OBJECT
public:
    // The one part of a multipart form: its headers in order, its body read from `device` (the
    // request takes it over) or, without one, `body`.
    struct FormPart {
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QIODevice* device = nullptr;
    };

    // A GET of `url`, following redirects that are no less safe; the reply keeps at most
    // `bufferSize` bytes until read (0: no bound). Null, with the reason in *why, when the
    // module cannot be loaded.
    static FVHttpRequest* get(const QUrl& url, qint64 bufferSize, QObject* parent, QString* why = nullptr);
    // A POST of a multipart form-data body made of `part`. Null as get(); `part.device` is then deleted.
    static FVHttpRequest* postForm(const QUrl& url, const FormPart& part, QObject* parent, QString* why = nullptr);

    // The Content-Length the server declared; -1 while none is known.
    virtual qint64 declaredLength() const = 0;
    virtual QByteArray readAll() = 0;
    virtual void abort() = 0;
    // Whether the transfer itself failed (network error, abort); the HTTP status is apart.
    virtual bool failed() const = 0;
    virtual QString errorString() const = 0;
    // The HTTP status code; 0 before the headers came.
    virtual int httpStatus() const = 0;

signals:
    void metaDataChanged();
    void readyRead();
    void finished();

protected:
    explicit FVHttpRequest(QObject* parent) : QObject(parent) {}
};
