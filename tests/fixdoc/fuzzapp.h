// The application object the engine's fuzz targets need, made once for the whole run.
#ifndef FV_FUZZAPP_H
#define FV_FUZZAPP_H

#include <QGuiApplication>

inline void fvFuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv); // lives as long as the process
    Q_UNUSED(app);
}

#endif
