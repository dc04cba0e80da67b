// Fixtures of the OFD window tests: documents, a ribbon description, a small HTTP server.
#pragma once
#include "FVDocument_Ofd.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QVariantMap>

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

// Serves files over HTTP on 127.0.0.1; a held request is answered when released.
class HttpServer : public QTcpServer
{
    Q_OBJECT
public:
    HttpServer();
    QString url(const QString& path) const;
    void setFile(const QString& path, const QByteArray& body) { m_files.insert(path, body); }
    void setHold(bool hold) { m_hold = hold; }
    void release();
    int pending() const { return m_held.size(); }

private:
    void onConnection();
    void answer(QTcpSocket* socket, const QString& path);

    QMap<QString, QByteArray> m_files;
    bool m_hold = false;
    QList<QPair<QPointer<QTcpSocket>, QString>> m_held;
};

// `bytes` written as "<dir>/<n>/doc.ofd" (n counts up); its path, empty when it cannot be written.
QString writeNumberedFile(const QString& dir, int* n, const QByteArray& bytes);
// The file opened through the plug-in into a window of `mw`; null when it does not open.
OfdChildFrame* openOfdWindow(FVOFDRead* plugin, FVMainWindow* mw, const QString& path);

// Widgets of a dialog found by what they show: the combo box that lists `item`, the push
// button labelled `text`; null when there is none. chooseItem makes `item` current.
QComboBox* comboWithItem(QWidget* root, const QString& item);
QPushButton* buttonWithText(QWidget* root, const QString& text);
void chooseItem(QComboBox* box, const QString& item);
// Pixels of img within `tolerance` of `colour` on each of red, green and blue.
int pixelsNear(const QImage& img, const QColor& colour, int tolerance);

FVRibbonControl* control(FVFixedChildFrame* w, const QString& id);
// The content widget's enabled state; system-menu and quick-access entries by their own.
bool isEnabled(FVFixedChildFrame* w, const QString& id);
bool isChecked(FVFixedChildFrame* w, const QString& id);
QString text(FVFixedChildFrame* w, const QString& id);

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
