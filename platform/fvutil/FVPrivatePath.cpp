#include "FVPrivatePath.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace {

// Registered private paths, resolved.
struct PrivatePlaces {
    QMutex mutex;
    QStringList paths;
};

PrivatePlaces& privatePlaces()
{
    static PrivatePlaces p;
    return p;
}

// `path` with links resolved as far as it exists, so that /tmp and its real folder compare equal.
QString resolved(const QString& path)
{
    const QFileInfo fi(path);
    const QString whole = fi.canonicalFilePath();
    if (!whole.isEmpty())
        return whole;
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : folder + QLatin1Char('/') + fi.fileName();
}

} // namespace

void FVAddPrivatePath(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString r = resolved(path);
    QMutexLocker lock(&privatePlaces().mutex);
    if (!privatePlaces().paths.contains(r))
        privatePlaces().paths << r;
}

void FVRemovePrivatePath(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString r = resolved(path);
    QMutexLocker lock(&privatePlaces().mutex);
    privatePlaces().paths.removeAll(r);
}

bool FVIsPrivatePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString r = resolved(path);
    QMutexLocker lock(&privatePlaces().mutex);
    QStringList& paths = privatePlaces().paths;
    // A place already gone was removed by its owner: nothing is kept for it.
    for (int i = paths.size() - 1; i >= 0; --i)
        if (!QFileInfo::exists(paths.at(i)))
            paths.removeAt(i);
    for (const QString& p : qAsConst(paths))
        if (r == p || r.startsWith(p + QLatin1Char('/')))
            return true;
    return false;
}
