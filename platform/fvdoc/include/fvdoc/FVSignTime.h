#ifndef FVSIGNTIME_H
#define FVSIGNTIME_H

#include <QString>

// The display form of a stored signing time: "yyyy-MM-dd hh:mm:ss"; unparsable input unchanged.
QString formatSignTime(const QString& storedTime);

#endif
