#include "FVServerWindow.h"

#include <QGuiApplication>

#include <dlfcn.h>
#include <cstdlib>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define FV_HAVE_XCB_HEADER 1
#endif

#ifdef FV_HAVE_XCB_HEADER
namespace {
// libxcb's calls, from the copy Qt's X11 platform has loaded (none is loaded elsewhere).
struct Xcb {
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_geometry) getGeometry = nullptr;
    decltype(&xcb_get_geometry_reply) getGeometryReply = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    bool ok() const { return connect && hasError && getGeometry && getGeometryReply && disconnect; }
};

const Xcb& xcb()
{
    static const Xcb calls = [] {
        Xcb c;
        void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            return c;
        c.connect = reinterpret_cast<decltype(c.connect)>(dlsym(lib, "xcb_connect"));
        c.hasError = reinterpret_cast<decltype(c.hasError)>(dlsym(lib, "xcb_connection_has_error"));
        c.getGeometry = reinterpret_cast<decltype(c.getGeometry)>(dlsym(lib, "xcb_get_geometry"));
        c.getGeometryReply = reinterpret_cast<decltype(c.getGeometryReply)>(dlsym(lib, "xcb_get_geometry_reply"));
        c.disconnect = reinterpret_cast<decltype(c.disconnect)>(dlsym(lib, "xcb_disconnect"));
        return c;
    }();
    return calls;
}
} // namespace
#endif

QSize FVUtil_serverWindowSize(WId window)
{
#ifdef FV_HAVE_XCB_HEADER
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return QSize();
    const Xcb& x = xcb();
    if (!x.ok())
        return QSize();
    // A connection of its own (the toolkit's is not public): the server answers with the size it
    // holds now, whatever the toolkit has still to read of the window manager's doing.
    xcb_connection_t* c = x.connect(nullptr, nullptr);
    QSize size;
    if (!x.hasError(c)) {
        const auto id = static_cast<xcb_drawable_t>(window);
        if (xcb_get_geometry_reply_t* r = x.getGeometryReply(c, x.getGeometry(c, id), nullptr)) {
            size = QSize(r->width, r->height);
            std::free(r);
        }
    }
    x.disconnect(c);
    return size;
#else
    Q_UNUSED(window)
    return QSize();
#endif
}
