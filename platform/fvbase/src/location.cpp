#include "fvbase/location.h"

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

} // namespace fvbase
