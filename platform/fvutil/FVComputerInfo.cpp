/*
 * Builds the machine's identifying text by hashing the first non-empty of three sources: Qt's
 * unique machine id, the content of /etc/machine-id, the host name.
 */
#include "FVComputerInfo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

FVComputerInfo* FVComputerInfo::instance()
{
    static FVComputerInfo info;
    return &info;
}

QString FVComputerInfo::getMachineCodeMd5() const
{
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) {
        QFile f(QStringLiteral("/etc/machine-id"));
        if (f.open(QIODevice::ReadOnly))
            id = f.readAll().trimmed();
    }
    // With this last fallback the result follows the host name.
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Md5).toHex());
}
