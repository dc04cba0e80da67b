/*
 * Looks up the network module's entry points by name and passes the arguments through, so that
 * callers get requests without linking to the module.
 */
#include "FVHttpRequest.h"

#include <fvbase/module.h>

#include <QCoreApplication>
#include <QIODevice>

namespace {

using GetFn = FVHttpRequest* (*)(const QUrl&, qint64, QObject*);
using PostFn = FVHttpRequest* (*)(const QUrl&, const FVHttpRequest::FormPart&, QObject*);

const QString kModule = QStringLiteral("libFVHttp.so");

// F must match the exported function exactly, since the cast checks nothing. On failure the result
// is null and *why, if given, is set.
template <typename F>
F moduleEntry(const char* symbol, QString* why)
{
    QString reason;
    const auto fn = reinterpret_cast<F>(fvbase::moduleFunction(kModule, symbol, &reason));
    if (!fn && why)
        *why = QCoreApplication::translate("FVHttpRequest", "无法加载网络组件：%1").arg(reason);
    return fn;
}

} // namespace

FVHttpRequest* FVHttpRequest::get(const QUrl& url, qint64 bufferSize, QObject* parent, QString* why)
{
    const auto fn = moduleEntry<GetFn>("fvHttpGet", why);
    return fn ? fn(url, bufferSize, parent) : nullptr;
}

FVHttpRequest* FVHttpRequest::postForm(const QUrl& url, const FormPart& part, QObject* parent, QString* why)
{
    const auto fn = moduleEntry<PostFn>("fvHttpPostForm", why);
    if (!fn) {
        // The caller gave the device away with the call, so it must be freed on this path too; a
        // null device is harmless.
        delete part.device;
        return nullptr;
    }
    return fn(url, part, parent);
}
