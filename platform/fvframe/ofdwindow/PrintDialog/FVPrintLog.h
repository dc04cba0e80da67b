#pragma once
#include <QString>

// Writes "[FVPrintSet:function:line]text" to the log at level 5, as every printing step does.
void fvPrintLog(const char* function, int line, const QString& text);

#define FV_PRINT_LOG(function, text) fvPrintLog(function, __LINE__, text)
