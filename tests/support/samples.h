#pragma once

// The real sample documents are a separate checkout (../shared/samples beside the main
// checkout). A test that needs them calls FV_REQUIRE_SAMPLES() first and skips, naming the
// folder, when it is absent.

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

inline QString fvSamplesDir()
{
    return QFileInfo(QStringLiteral(FV_SAMPLES_DIR)).absoluteFilePath();
}

// False also when FV_TEST_NO_SAMPLES is set: a run that shows what a clone without them does.
inline bool fvHaveSamples()
{
    return qEnvironmentVariableIsEmpty("FV_TEST_NO_SAMPLES") && QFileInfo(fvSamplesDir()).isDir();
}

// The path of one sample, e.g. fvSample("ofd/converter__h.ofd").
inline QString fvSample(const QString& relative)
{
    return fvSamplesDir() + QLatin1Char('/') + relative;
}

// A writable copy of one sample at `to`; `to`, or empty when the copy failed.
inline QString fvCopySample(const QString& relative, const QString& to)
{
    if (!QFile::copy(fvSample(relative), to) || !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner))
        return QString();
    return to;
}

#define FV_REQUIRE_SAMPLES()                                                                                       \
    do {                                                                                                           \
        if (!fvHaveSamples())                                                                                      \
            QSKIP(qPrintable(QStringLiteral("the sample folder %1 is absent (a separate checkout)")                 \
                                 .arg(fvSamplesDir())));                                                           \
    } while (false)
