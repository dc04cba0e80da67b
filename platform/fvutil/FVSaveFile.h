#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Saves `data` to `path` all or nothing (see fvbase::writeFileAtomically). On failure the old
// file stays as it was, the log gets "保存失败：<path>（<reason>）" and so does `*error` (may be null).
bool FVUtil_saveFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// As above, with the content written into the open device by `produce` (false: not produced).
bool FVUtil_saveFile(const QString& path, const std::function<bool(QIODevice*)>& produce, QString* error = nullptr);
