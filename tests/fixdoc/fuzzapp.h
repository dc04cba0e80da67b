// What the structure-aware fuzz targets share: the application object, made once for the
// whole run, and the input cut into parts.
#ifndef FV_FUZZAPP_H
#define FV_FUZZAPP_H

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

inline void fvFuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv); // lives as long as the process
    Q_UNUSED(app);
}

// The input split at lines holding only "%%", padded with empty parts to at least `count`.
inline QList<QByteArray> fvFuzzParts(const QByteArray& in, int count)
{
    QList<QByteArray> parts;
    int from = 0;
    for (;;) {
        const int at = in.indexOf("\n%%\n", from);
        if (at < 0) {
            parts << in.mid(from);
            break;
        }
        parts << in.mid(from, at - from);
        from = at + 4;
    }
    while (parts.size() < count)
        parts << QByteArray();
    return parts;
}

#endif
