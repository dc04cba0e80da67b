/*
 * Picks the suite's data folder, FV_DATA_DIR before the platform's location.
 */
#include "fvbase/datafolder.h"

#include <QDir>
#include <QStandardPaths>

namespace fvbase {

QString dataRoot()
{
    QString root = qEnvironmentVariable("FV_DATA_DIR");
    if (root.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // An empty base would otherwise yield /FVSuite at the file system's root.
        if (base.isEmpty())
            return QString();
        root = base + QStringLiteral("/FVSuite");
    }
    return QDir::cleanPath(QDir(root).absolutePath());
}

} // namespace fvbase
