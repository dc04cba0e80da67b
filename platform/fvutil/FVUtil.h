#pragma once
#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

// Screen pixels for a design length; the factor follows the screen's logical DPI (1 at 96 dpi).
int FVUtil_scalePixel(int designPixels);
void FVUtil_setScaleFactor(double factor);
double FVUtil_scaleFactor();

// Makes Qt speak the suite's language: Qt's own dialogs and buttons through Qt's Chinese
// translations (<program folder>/translations first, then Qt's translation folder), dates and
// numbers in the Chinese locale. Call once after the application object exists; returns the
// translation files loaded (empty when none was found).
QStringList FVUtil_useChineseLanguage();

// Replaces every FV_POINT<n> placeholder by FVUtil_scalePixel(n).
QString stringScalePixel(const QString& styleSheet);

class FVTool
{
public:
    // Reads a style sheet file, scales its FV_POINT placeholders and applies it to w.
    static void setModelSkin(QWidget* w, const QString& qssPath);
    // "AARRGGBB" or "RRGGBB"; anything else gives an invalid colour.
    static QColor rgbaToColor(const QString& hex);
};
