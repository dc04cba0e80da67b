/*
 * Tells remote addresses from local paths and decides whether two texts name the same place.
 * Remote texts are compared exactly as written; local ones go through the file system once
 * localPathOf has turned a file: URL into a path.
 */
#include "fvbase/location.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace fvbase {

bool isRemoteLocation(const QString& text)
{
    const QUrl u(text.trimmed());
    // One-letter schemes are drive letters ("C:/a.ofd").
    return u.isValid() && u.scheme().size() > 1 && !u.isLocalFile();
}

bool isWebAddress(const QString& text)
{
    if (!isRemoteLocation(text))
        return false;
    const QString scheme = QUrl(text.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString localPathOf(const QString& text)
{
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl u(text);
        if (u.isLocalFile())
            return u.toLocalFile();
    }
    return text;
}

bool sameLocation(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (isRemoteLocation(a) || isRemoteLocation(b))
        return a == b;
    const QFileInfo fa(localPathOf(a)), fb(localPathOf(b));
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    // A canonical path is empty when the file does not exist, so links are compared only when both
    // files resolve. Otherwise the cleaned absolute paths decide: /a/../b.ofd equals /b.ofd.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace fvbase
