#pragma once
#include <QColor>
#include <QString>
#include <QStringList>

class QImage;
class QPointF;
class QObject;

// Screen pixels for a design length; the factor follows the screen's logical DPI (1 at 96 dpi).
int FVUtil_scalePixel(int designPixels);
void FVUtil_setScaleFactor(double factor);
double FVUtil_scaleFactor();

// Makes Qt speak the suite's language: Qt's own dialogs and buttons through Qt's Chinese
// translations (<program folder>/translations first, then Qt's translation folder), dates and
// numbers in the Chinese locale. Call once after the application object exists; returns the
// translation files loaded (empty when none was found).
QStringList FVUtil_useChineseLanguage();

// Distance from `p` to the segment a-b, in their units.
double FVUtil_distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b);

// Keeps Qt's X11 OpenGL integration from loading: the suite draws nothing with OpenGL, and
// loading it maps Mesa's software renderer (about 50 MB) into every window process. Call before
// the application object is made; a value the user set is kept.
void FVUtil_avoidOpenGL();

// With the environment variable FV_LAUNCH_TRACE set, writes "launch <wall-clock ms since the
// epoch> <ms since the first mark> <what>" to standard error, once per `what`: the steps from
// the program's start to its first painted page. Does nothing otherwise.
void FVUtil_launchMark(const char* what);

// The image in the file at `path`, read first by the reader of the format its suffix names
// (png, jpg, bmp...), so that reading it does not by itself make Qt load every image plug-in of
// the system; by content, through the plug-ins, when that fails. Null when no reader can read it.
QImage FVUtil_readImage(const QString& path);

// Replaces every FV_POINT<n> placeholder by FVUtil_scalePixel(n).
QString stringScalePixel(const QString& styleSheet);

class FVTool
{
public:
    // Reads a style sheet file, scales its FV_POINT placeholders and applies it to the widget w.
    static void setModelSkin(QObject* w, const QString& qssPath);
    // "AARRGGBB" or "RRGGBB"; anything else gives an invalid colour.
    static QColor rgbaToColor(const QString& hex);
};
