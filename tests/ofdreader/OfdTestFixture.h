// Fixtures of the OFD window tests: documents, a ribbon description, a small HTTP server.
#pragma once
#include "FVDocument_Ofd.h"
#include "httpserver.h"
#include "ribbonprobe.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QVariantMap>

#include <functional>

class FVFixedChildFrame;
class FVMainWindow;
class FVOFDRead;
class OfdChildFrame;
class FVRibbonControl;
class QComboBox;
class QImage;
class QPushButton;
class QTcpSocket;
class QWidget;
class QColor;
class FVDocument;

namespace ofdtest {

// Control ids of the permission rows, in groups.
extern const QStringList kWatermarkIds, kAnnotIds, kReviseIds, kPageEditIds, kSignIds, kExportIds;
extern const QStringList kToolModeIds;
// Every button of the test ribbon.
QStringList allButtonIds();

// A ribbon description: system menu, quick-access bar and two tabs ("ribbon_tab_start" with the
// navigation controls, "ribbon_tab_tools" with every other button).
QByteArray ribbonXml(const QStringList& extraIds = QStringList());

// Host settings for the tests: everything on, one page continuous, fit width, 100 %.
QVariantMap baseSettings();

// An OFD package of `pages` A4 pages with a line of text each; docXml goes into Document.xml.
QByteArray ofdBytes(int pages, const QString& docXml = QString());
// The same with its pages numbered from `first`; docInfoXml, when given, is the document's DocInfo.
QByteArray numberedOfdBytes(int first, int pages, const QString& docInfoXml = QString());

// A document that reports a chosen type code.
class TypedOfd : public FVDocument_Ofd
{
public:
    explicit TypedOfd(int type) : m_type(type) {}
    int getDocType() const override { return m_type; }

private:
    int m_type;
};

using HttpServer = fvtest::HttpServer;

// `bytes` written as "<dir>/<n>/<name>" (n counts up); its path, empty when it cannot be written.
QString writeNumberedFile(const QString& dir, int* n, const QByteArray& bytes,
                          const QString& name = QStringLiteral("doc.ofd"));

// How a test's main window is set up: the seams reset, message boxes answered in service mode
// or not, baseSettings() with the given changes as host settings, the window's size.
class WindowSetup {
public:
    WindowSetup& serviceMode(bool on)
    {
        m_serviceMode = on;
        return *this;
    }
    // Drops the test ribbon: the product's own, with the editing tabs.
    WindowSetup& productRibbon()
    {
        m_settings.remove(QStringLiteral("RibbonXml"));
        return *this;
    }
    WindowSetup& set(const QString& key, const QVariant& value)
    {
        m_settings.insert(key, value);
        return *this;
    }
    // Pixels; without it the window keeps its own size.
    WindowSetup& size(int width, int height)
    {
        m_size = QSize(width, height);
        return *this;
    }

    bool isServiceMode() const { return m_serviceMode; }
    const QVariantMap& settings() const { return m_settings; }
    QSize windowSize() const { return m_size; }

private:
    bool m_serviceMode = true;
    QVariantMap m_settings = baseSettings();
    QSize m_size;
};

// Resets the test seams, sets the service mode and the host settings of `s`.
void prepareWindowTest(const WindowSetup& s);
// `mw` resized to `size` when valid and shown; a new plug-in on it, owned by the caller.
FVOFDRead* showWithPlugin(FVMainWindow* mw, const QSize& size);

// A new shown main window of type W and, in `plugin`, the OFD plug-in on it; both owned by the caller.
template <class W = FVMainWindow>
W* startWindow(const WindowSetup& s, FVOFDRead*& plugin)
{
    prepareWindowTest(s);
    auto* mw = new W;
    plugin = showWithPlugin(mw, s.windowSize());
    return mw;
}

// Empties the host settings.
void clearHostSettings();
// Deletes the plug-in and the main window, nulls both and clears the host settings.
template <class W>
void stopWindow(FVOFDRead*& plugin, W*& mw)
{
    delete plugin;
    plugin = nullptr;
    delete mw;
    mw = nullptr;
    clearHostSettings();
}

// Every Perms* document property the editing tests switch on.
extern const QStringList kAllPerms;

// How a document is opened into a window: the properties set true, then `prepare`, then marked
// unmodified or not; the window resized after, when a size is given.
class OpenSetup {
public:
    OpenSetup& grant(const QStringList& properties)
    {
        m_grant = properties;
        return *this;
    }
    OpenSetup& prepare(std::function<void(FVDocument*)> fn)
    {
        m_prepare = std::move(fn);
        return *this;
    }
    OpenSetup& unmodified()
    {
        m_unmodified = true;
        return *this;
    }
    OpenSetup& size(int width, int height)
    {
        m_size = QSize(width, height);
        return *this;
    }

    // The document's properties, `prepare` and the status applied to `doc`.
    void apply(FVDocument* doc) const;
    QSize windowSize() const { return m_size; }

private:
    QStringList m_grant;
    std::function<void(FVDocument*)> m_prepare;
    bool m_unmodified = false;
    QSize m_size;
};

// Every permission granted and the document marked unmodified, as the editing tests open it.
inline OpenSetup allPermitted() { return OpenSetup().grant(kAllPerms).unmodified(); }

// The file opened and set up as `s` says, without a window; null when it does not open.
FVDocument* openOfdDoc(const QString& path, const OpenSetup& s = OpenSetup());
// The file opened through the plug-in into a window of `mw`; null when it does not open.
OfdChildFrame* openOfdWindow(FVOFDRead* plugin, FVMainWindow* mw, const QString& path,
                             const OpenSetup& s = OpenSetup());

// Widgets of a dialog found by what they show: the combo box that lists `item`, the push
// button labelled `text`; null when there is none. chooseItem makes `item` current.
QComboBox* comboWithItem(QWidget* root, const QString& item);
QPushButton* buttonWithText(QWidget* root, const QString& text);
void chooseItem(QComboBox* box, const QString& item);
// Pixels of img within `tolerance` of `colour` on each of red, green and blue.
int pixelsNear(const QImage& img, const QColor& colour, int tolerance);

using ribbonprobe::control;
using ribbonprobe::isChecked;
using ribbonprobe::isEnabled;
using ribbonprobe::text;

// A shown main window with the product's own ribbon (its editing tabs included) and the OFD
// plug-in: the set-up the in-place editing tests share. Documents are written as new files
// under `dir` and opened unmodified in a 1000 × 800 window.
class EditWindow {
public:
    explicit EditWindow(const QString& dir) : m_dir(dir) {}
    ~EditWindow() { stop(); }
    // Resets the test seams, answers message boxes in service mode and shows the main window.
    void start();
    // Closes the plug-in and the main window and clears the host settings.
    void stop();
    // `bytes` written as a new file and opened; null when it cannot be written or opened.
    OfdChildFrame* open(const QByteArray& bytes);
    // The file at `path` opened; null when it does not open.
    OfdChildFrame* openPath(const QString& path);
    // The file the last open() wrote.
    QString lastPath() const { return m_path; }
    FVMainWindow* mainWindow() const { return m_mw; }
    FVOFDRead* plugin() const { return m_plugin; }

private:
    QString m_dir;
    int m_fileNo = 0;
    QString m_path;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
};

} // namespace ofdtest
