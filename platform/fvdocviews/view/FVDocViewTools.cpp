/*
 * Gives the page view its cursor, the preview of a seal, the moves into and out of full-screen
 * reading, and the arithmetic for turned and fitted pages. The functions keep no state: whether a
 * view reads in full screen is told from the widget itself, by its being a window that still has a
 * parent. Entering therefore keeps the parent, and leaving puts the view back into it.
 */
#include "FVDocViewTools.h"

#include "FVThemeManager.h"
#include "OESPluginManager.h"
#include "OESRecords.h"
#include "OESUtil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

QCursor FVDoc_hoverCursor()
{
    const FVTheme* theme = FVThemeManager::instance()->theme();
    const QPixmap image(theme ? theme->resource(QStringLiteral("annotplugin/annot_hover.png")) : QString());
    // A missing theme or picture falls back to the hand. The picture's hot spot is its top left
    // corner.
    return image.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(image, 0, 0);
}

// The pixmap is empty when there is no such seal, its picture cannot be read or no size is known.
QPixmap FVDoc_sealPlacePixmap(int sealIndex, float scale)
{
    stSeal* seal = nullptr;
    OES::OESPluginManager::instance()->getSealImage(sealIndex, &seal, nullptr);
    if (!seal)
        return QPixmap();
    QPixmap picture;
    QPixmap result;
    // A negative length would turn into a huge unsigned one.
    picture.loadFromData(seal->imageData, uint(qMax(seal->imageLength, 0)));
    // The seal's own millimetres in page units (1/96 inch, as the engine's), whatever the
    // screen's resolution: the preview is as large as the seal will be stored.
    const double unitsPerMM = 96.0 / 25.4;
    QSizeF mm(seal->widthMM, seal->heightMM);
    // Written as "not greater than 0" so that a NaN size also falls back to the picture's own.
    if (!(mm.width() > 0) || !(mm.height() > 0))
        mm = QSizeF(picture.widthMM(), picture.heightMM());
    if (!picture.isNull() && mm.width() > 0 && mm.height() > 0) {
        // A seal 40 mm wide gives 40 * 96 / 25.4 = 151 pixels at scale 1 and 302 at scale 2.
        const int w = qRound(mm.width() * unitsPerMM * scale);
        const int h = qRound(mm.height() * unitsPerMM * scale);
        result = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // The seal must stay until its image data has been read and its size taken.
    OES::freeSeal(seal);
    return result;
}

bool FVDoc_isFullScreenRead(const QWidget* view) { return view->isWindow() && view->parentWidget(); }

void FVDoc_enterFullScreenRead(QWidget* view, int mode)
{
    QScreen* target = view->screen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Mode 1 moves the view to another screen: from the first to the second, from any other to the
    // first.
    if (screens.size() >= 2 && mode == 1)
        target = screens.indexOf(target) == 0 ? screens.at(1) : screens.at(0);
    // Changing the flags hides the widget, hence the show() below. The parent stays.
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (view->windowHandle() && target)
        view->windowHandle()->setScreen(target);
    const QRect area = target ? target->geometry() : QRect();
    view->move(area.topLeft());
    view->resize(area.size());
    view->show();
    view->activateWindow();
    // The keyboard goes to the view, so that Escape reaches its shortcut.
    view->setFocus();
}

void FVDoc_exitFullScreenRead(QWidget* view)
{
    if (!FVDoc_isFullScreenRead(view))
        return;
    // Without Qt::Window the view is a child of its parent again; the change hides it, so it has
    // to be shown anew.
    view->setWindowFlags(Qt::FramelessWindowHint);
    view->showNormal();
    if (view->parentWidget())
        view->resize(view->parentWidget()->size());
    view->setFocus();
    view->move(0, 0);
    QApplication::setActiveWindow(view->window());
}

// Gives the page's extent for quarter turns: 600 x 800 at 90 degrees becomes 800 x 600. Rounding
// removes the tiny rest that cos and sin leave.
QSize FVDoc_turnedSize(const QSizeF& size, double degrees)
{
    const double t = degrees * M_PI / 180.0;
    const double w = std::fabs(size.width() * std::cos(t) - size.height() * std::sin(t));
    const double h = std::fabs(size.width() * std::sin(t) + size.height() * std::cos(t));
    return QSize(qRound(w), qRound(h));
}

// Returns 0 when the page or the room has no area, which callers must tell from a scale. A page of
// 600 x 800 in a room of 900 x 1000 gives 1.5 by width and 1.25 by height; fitting the whole page
// takes the smaller.
float FVDoc_fitScale(FVDocFit fit, const QSizeF& page, const QSizeF& room, float minScale)
{
    if (!(page.width() > 0) || !(page.height() > 0) || !(room.width() > 0) || !(room.height() > 0))
        return 0.0f;
    const float byWidth = float(room.width() / page.width());
    const float byHeight = float(room.height() / page.height());
    float s = fit == FVDocFit::Width ? byWidth : fit == FVDocFit::Height ? byHeight : qMin(byWidth, byHeight);
    // Rendered sizes are rounded: a scale a hair too large would show a pixel more than the room.
    const QSizeF shown = page * double(s);
    // Only the sides the fit is bound to are checked: a page fitted by width may be taller than
    // the room.
    if ((fit != FVDocFit::Height && qRound(shown.width()) > room.width())
        || (fit != FVDocFit::Width && qRound(shown.height()) > room.height()))
        s = std::nextafter(s, 0.0f);
    // The lower limit wins even if the page then exceeds the room.
    return s > minScale ? s : minScale;
}
