#ifndef OPGVIEWLOG_H
#define OPGVIEWLOG_H

#include <QString>

// Writes "[file:function:line]text" at debug level `level`, the package view's log form.
void opgViewLog(const char* file, const char* function, int line, int level, const QString& text);

#define OPG_VIEW_DEBUG(level, text) opgViewLog(__FILE__, __func__, __LINE__, (level), (text))

#endif
