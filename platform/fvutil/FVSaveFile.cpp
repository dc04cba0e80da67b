/*
 * Adds a translated message and a log entry to fvbase's atomic write; the byte-array form goes
 * through the callback form, so both report failure alike.
 */
#include "FVSaveFile.h"

#include "Log.h"
#include "fvbase/atomicfile.h"

#include <QCoreApplication>

bool FVUtil_saveFile(const QString& path, const std::function<bool(QIODevice*)>& produce, QString* error)
{
    QString why;
    if (fvbase::writeFileAtomically(path, produce, &why))
        return true;
    const QString text = QCoreApplication::translate("FVUtil", "保存失败：%1（%2）").arg(path, why);
    Log::instance()->info(1, text);
    if (error)
        *error = text;
    return false;
}

bool FVUtil_saveFile(const QString& path, const QByteArray& data, QString* error)
{
    // A short write returns false, which counts as content not produced.
    return FVUtil_saveFile(path, [&data](QIODevice* dev) { return dev->write(data) == data.size(); }, error);
}
