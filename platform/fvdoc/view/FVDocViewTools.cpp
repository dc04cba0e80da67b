/*
 * Supplies the theme's hover cursor and a seal picture scaled to the view, and moves a page view
 * between its parent and a frameless top-level window. No full-screen flag is stored: the state is
 * read back from the widget, which stays a window with a parent while it is in that mode.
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

QCursor FVDoc_hoverCursor()
{
    // No theme gives an empty path and so a null pixmap, which ends in the pointing hand just as
    // an unreadable picture does.
    const FVTheme* theme = FVThemeManager::instance()->theme();
    const QPixmap image(theme ? theme->resource(QStringLiteral("annotplugin/annot_hover.png")) : QString());
    return image.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(image, 0, 0);
}

QPixmap FVDoc_sealPlacePixmap(int sealIndex, float scale)
{
    stSeal* seal = nullptr;
    OES::OESPluginManager::instance()->getSealImage(sealIndex, &seal, nullptr);
    if (!seal)
        return QPixmap();
    QPixmap picture;
    QPixmap result;
    picture.loadFromData(seal->imageData, uint(qMax(seal->imageLength, 0)));
    // The millimetre sizes are divisors below, so a picture without them leaves the result null.
    if (!picture.isNull() && picture.widthMM() > 0 && picture.heightMM() > 0) {
        // A 40 mm seal whose picture is 100 pixels and 20 mm wide becomes 300 pixels at scale 1.5.
        const int w = int(double(seal->widthMM / float(picture.widthMM())) * picture.width() * scale);
        const int h = int(double(seal->heightMM / float(picture.heightMM())) * picture.height() * scale);
        result = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    OES::freeSeal(seal);
    return result;
}

bool FVDoc_isFullScreenRead(const QWidget* view) { return view->isWindow() && view->parentWidget(); }

void FVDoc_enterFullScreenRead(QWidget* view, int mode)
{
    QScreen* target = view->screen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // From the first screen this picks the second; from any other screen it picks the first.
    if (screens.size() >= 2 && mode == 1)
        target = screens.indexOf(target) == 0 ? screens.at(1) : screens.at(0);
    // Changing the flags hides the widget but keeps its parent, hence the later show() and the way
    // back.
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
    view->setWindowFlags(Qt::FramelessWindowHint);
    view->showNormal();
    if (view->parentWidget())
        view->resize(view->parentWidget()->size());
    view->setFocus();
    view->move(0, 0);
    QApplication::setActiveWindow(view->window());
}
