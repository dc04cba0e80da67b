/*
 * Builds what the OFD window tests run on: ribbon XML and host settings, OFD packages as bytes,
 * files on disk, and documents opened with or without a window. The test seams, message-box mode
 * and host settings are set through static calls, so prepareWindowTest has to run before the main
 * window is created, and showWithPlugin after. Opening a window goes through openOfdDoc, which
 * readies the document before the plug-in gets it. EditWindow ties these steps together for the
 * editing tests and keeps the counter that gives each written document its own folder.
 */
#include "OfdTestFixture.h"
#include "FVDocManager.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVOFDRead.h"
#include "OfdChildFrame.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "ofdbuilder.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTcpSocket>
#include <QUrl>

namespace ofdtest {

// These lists are filled at program start. Static initialisers in other source files must not read
// them, because the order between files is not fixed.
const QStringList kWatermarkIds = {"page_button_watermark", "page_button_watermark_mng", "handle_button_antifake"};
const QStringList kAnnotIds = {"annot_button_line", "annot_button_range", "annot_button_pen", "annot_button_circle",
                               "annot_button_arrow", "annot_button_polygon", "annot_button_polyline",
                               "annot_button_high_light", "annot_button_free_text", "annot_button_note_box",
                               "annot_button_under_line", "annot_button_squiggly_line", "annot_button_strikeout_line",
                               "annot_button_wacom", "annot_button_cloud", "annot_button_link",
                               "annot_button_print_mask", "annot_button_display_mask"};
const QStringList kReviseIds = {"review_button_annotrevise", "review_button_deleterevise",
                                "review_button_insertrevise", "review_button_replacerevise",
                                "review_button_moverevise", "review_button_incspacerevise",
                                "review_button_reducespacerevise", "review_button_moveforwardrevise",
                                "review_button_movebackrevise", "review_button_clearrevise"};
const QStringList kPageEditIds = {"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange",
                                  "page_button_insertempty", "page_button_replacepage", "page_button_insertfile",
                                  "page_button_clippage", "page_button_appendfile", "page_button_deletepage",
                                  "page_button_ssz_page", "page_button_ni_page", "ribbon_edit_edittxt",
                                  "object_button_addText", "object_button_addImage"};
const QStringList kSignIds = {"stamp_button_sign", "stamp_button_cross_page_sign", "stamp_button_chapter",
                              "stamp_button_preseal", "stamp_button_stamp", "stamp_button_affix"};
const QStringList kExportIds = {"modify_button_OFD2PDF", "modify_button_OFD2PNG", "page_button_extractpage",
                                "modify_button_docmerge", "modify_button_docsplit"};
// Cuts across the groups above: it repeats kAnnotIds, kSignIds and kReviseIds without
// review_button_clearrevise, and adds ribbon_button_yidong, ribbon_button_xuanze and
// annot_button_print_area. A button that belongs to both a group and this list must be entered in
// both.
const QStringList kToolModeIds = {
    "ribbon_button_yidong", "ribbon_button_xuanze", "annot_button_line", "annot_button_range", "annot_button_pen",
    "annot_button_circle", "annot_button_arrow", "annot_button_polygon", "annot_button_polyline",
    "annot_button_wacom", "annot_button_cloud", "annot_button_link", "annot_button_high_light",
    "annot_button_print_mask", "annot_button_display_mask", "annot_button_print_area", "review_button_annotrevise",
    "review_button_deleterevise", "review_button_insertrevise", "review_button_moverevise",
    "review_button_replacerevise", "review_button_incspacerevise", "review_button_reducespacerevise",
    "review_button_moveforwardrevise", "review_button_movebackrevise", "annot_button_free_text",
    "annot_button_note_box", "annot_button_under_line", "annot_button_squiggly_line",
    "annot_button_strikeout_line", "stamp_button_sign", "stamp_button_cross_page_sign", "stamp_button_chapter",
    "stamp_button_preseal", "stamp_button_stamp", "stamp_button_affix"};

QStringList allButtonIds()
{
    QStringList ids;
    ids << kWatermarkIds << kAnnotIds << kReviseIds << kPageEditIds << kSignIds << kExportIds << kToolModeIds
        << "stamp_button_batch_verify" << "stamp_button_encrypt" << "handle_button_schemacheck"
        << "ribbon_button_dhck" << "page_button_continuity" << "page_button_single" << "page_button_double"
        << "page_button_right" << "page_button_cover" << "ribbon_button_sjdx" << "ribbon_button_shiying"
        << "ribbon_button_yegao" << "ribbon_button_shiyingye" << "ribbon_button_bilijian" << "ribbon_button_bilijia";
    // kToolModeIds repeats 33 ids of the groups. The first occurrence is kept, so each id yields
    // one button and the group order stands.
    ids.removeDuplicates();
    return ids;
}

// Each id becomes a button's id and its caption, so tests can find a button by either. Ids go into
// the XML unescaped: extraIds must not contain quotes, ampersands or angle brackets.
QByteArray ribbonXml(const QStringList& extraIds)
{
    QString buttons;
    QStringList ids = allButtonIds();
    ids << extraIds;
    // An extra id may already be in the built-in set; a second pass keeps it from producing two
    // controls with the same id.
    ids.removeDuplicates();
    // As in the product's description, the page-mode button is checkable of itself.
    for (const QString& id : ids)
        buttons += QStringLiteral("<FVRibbonControlButton id=\"%1\" text=\"%1\" image=\"\" btnStyle=\"3\" checkable=\"%2\"/>")
                       .arg(id, id == QLatin1String("ribbon_button_movepage") ? "true" : "false");
    // The generated buttons replace the %1 in the tools tab. The percent signs in "100%;200%" are
    // left alone because no digit follows them.
    const QString xml = QStringLiteral(
        "<FVRibbonBar name=\"ofd\" imagePath=\"\"><FVRibbonTabBar>"
        "<SystemMenu id=\"ribbon_start\" name=\"start\" text=\"文件\" image=\"\">"
        "<FVRibbonSystemAction id=\"ribbon_start_action_open\" text=\"打开\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_save\" text=\"保存\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_saveAs\" text=\"另存为\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_export\" text=\"导出\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_exportImg\" text=\"导出图片\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_encrypt\" text=\"加密\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_print\" text=\"打印\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_close\" text=\"关闭\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_action_exit\" text=\"退出\" image=\"\"/>"
        "<FVRibbonSystemAction id=\"ribbon_start_popup_help_fileAssico\" text=\"文件关联\" image=\"\"/>"
        "</SystemMenu>"
        "<FVRibbonQuickAccessBar id=\"quick_access_bar\" name=\"quick\" image=\"\">"
        "<QuickAccessAction id=\"quick_access_open\" text=\"打开\" tips=\"打开\" image=\"\" visible=\"true\"/>"
        "<QuickAccessAction id=\"quick_access_save\" text=\"保存\" tips=\"保存\" image=\"\" visible=\"true\"/>"
        "<QuickAccessAction id=\"quick_access_print\" text=\"打印\" tips=\"打印\" image=\"\" visible=\"true\"/>"
        "</FVRibbonQuickAccessBar>"
        "<FVRibbonTab id=\"ribbon_tab_start\" name=\"start\" text=\"开始\"><FVRibbonControlGroup text=\"页面\">"
        "<FVRibbonControlButton id=\"ribbon_button_diyiye\" text=\"首页\" image=\"\" btnStyle=\"3\" checkable=\"false\"/>"
        "<FVRibbonControlButton id=\"ribbon_button_shangyiye\" text=\"上一页\" image=\"\" btnStyle=\"3\" checkable=\"false\"/>"
        "<FVRibbonControlButton id=\"ribbon_button_xiayiye\" text=\"下一页\" image=\"\" btnStyle=\"3\" checkable=\"false\"/>"
        "<FVRibbonControlButton id=\"ribbon_button_zuihouyiye\" text=\"尾页\" image=\"\" btnStyle=\"3\" checkable=\"false\"/>"
        "<FVRibbonControlLineEdit id=\"ribbon_button_goto\" text=\"\" align=\"center\"/>"
        "<FVRibbonControlLabel id=\"ribbon_button_zongyeshu\" text=\"\" align=\"left\"/>"
        "<FVRibbonControlComboBox id=\"ribbon_button_bili\" colSpan=\"1\" items=\"100%;200%\" editable=\"true\"/>"
        "</FVRibbonControlGroup></FVRibbonTab>"
        "<FVRibbonTab id=\"ribbon_tab_tools\" name=\"tools\" text=\"工具\"><FVRibbonControlGroup text=\"工具\">%1"
        "</FVRibbonControlGroup></FVRibbonTab>"
        "</FVRibbonTabBar></FVRibbonBar>").arg(buttons);
    // The captions are Chinese and the text has no XML declaration, so it must be UTF-8, which XML
    // assumes by default.
    return xml.toUtf8();
}

QVariantMap baseSettings()
{
    QVariantMap m;
    for (const char* key : {"ToolbarVisible", "MenuBarVisible", "OpenEnable", "PrintEnable", "ExitEnable",
                            "CloseEnable", "SaveEnable", "ExportEnable", "ImportEnable", "NavigatorVisible",
                            "SealSignEnable", "CrossSignEnable", "VerifySignEnable"})
        m.insert(QLatin1String(key), true);
    m.insert("CheckSignOnOpen", false);
    m.insert("DefaultNaviIndex", 0);
    m.insert("FullScreen", 0);
    m.insert("ZoomPercent", 100);
    m.insert("PageLayout", 0);
    m.insert("ZoomMode", 1);
    m.insert("PageBG", "#E6E6E6");
    m.insert("ToolEnabled", QVariantMap{{"all", 1}});
    // The key matches the name attribute of the ribbon description. WindowSetup::productRibbon
    // removes this entry, and a test that needs extra buttons can replace it through set().
    m.insert("RibbonXml", QVariantMap{{"ofd", ribbonXml()}});
    return m;
}

// Searches all descendants of root, not just direct children. When several boxes list the item,
// the first one found wins.
QComboBox* comboWithItem(QWidget* root, const QString& item)
{
    for (QComboBox* b : root->findChildren<QComboBox*>())
        if (b->findText(item, Qt::MatchExactly) >= 0)
            return b;
    return nullptr;
}

// The comparison is exact, so a label with a mnemonic must be given with its ampersand.
QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void chooseItem(QComboBox* box, const QString& item)
{
    // An item that is not listed gives index -1, which clears the selection instead of failing.
    // Getting the box from comboWithItem first rules that out, but its null result must be checked
    // before the call.
    box->setCurrentIndex(box->findText(item, Qt::MatchExactly));
}

// All three channels must be in range. For colour (200,0,0) and tolerance 60, a pixel (150,40,10)
// counts, as it differs by 50, 40 and 10, while (130,0,0) does not, as its red differs by 70.
int pixelsNear(const QImage& img, const QColor& colour, int tolerance)
{
    // With 32 bits to a pixel, a scan line can be read as an array of QRgb whatever format the
    // image came in.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            n += qAbs(qRed(line[x]) - colour.red()) <= tolerance && qAbs(qGreen(line[x]) - colour.green()) <= tolerance
                 && qAbs(qBlue(line[x]) - colour.blue()) <= tolerance;
    }
    return n;
}

QString writeNumberedFile(const QString& dir, int* n, const QByteArray& bytes, const QString& name)
{
    // The counter goes up before use and even when the write fails, so no folder is used twice:
    // from 0, the first file is "<dir>/1/doc.ofd". Callers that share a directory must share the
    // counter too.
    const QString folder = dir + QStringLiteral("/%1").arg(++*n);
    QDir().mkpath(folder);
    const QString path = folder + '/' + name;
    QFile f(path);
    // A failed mkpath is not checked above; it shows here, because the file cannot be opened. A
    // short write also counts as failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

void prepareWindowTest(const WindowSetup& s)
{
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(s.isServiceMode());
    FVMainWindow::setTestSettings(s.settings());
}

// A default QSize is invalid, so a set-up without a size leaves the window as it is. stopWindow
// deletes the plug-in before the window it was created on.
FVOFDRead* showWithPlugin(FVMainWindow* mw, const QSize& size)
{
    if (size.isValid())
        mw->resize(size);
    mw->show();
    return new FVOFDRead(mw);
}

void clearHostSettings() { FVMainWindow::setTestSettings(QVariantMap()); }

const QStringList kAllPerms = {"PermsEdit", "PermsAnnot", "PermsSignature", "PermsWatermark", "PermsExport"};

// Grants come first, so m_prepare can rely on them or override them. Properties not granted are
// left as they are, not set to false.
void OpenSetup::apply(FVDocument* doc) const
{
    for (const QString& p : m_grant)
        doc->setDocProperty(p, true);
    if (m_prepare)
        m_prepare(doc);
    // Comes last because the changes above may mark the document modified. Without the flag the
    // status is left alone.
    if (m_unmodified)
        doc->changeDocStatus(false);
}

FVDocument* openOfdDoc(const QString& path, const OpenSetup& s)
{
    // The status code is not passed on; callers learn of a failure only from the null pointer.
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (doc)
        s.apply(doc);
    return doc;
}

OfdChildFrame* openOfdWindow(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, const OpenSetup& s)
{
    FVDocument* doc = openOfdDoc(path, s);
    // The document already has its permissions and prepared content here, so the plug-in builds
    // the window from the finished state.
    if (!doc || !plugin->openFile(doc, false))
        return nullptr;
    // The new window is taken to be the active MDI child. If that is of another type, the cast
    // gives null and so does this function.
    auto* w = qobject_cast<OfdChildFrame*>(mw->activeMdiChild());
    if (w && s.windowSize().isValid())
        w->resize(s.windowSize());
    return w;
}

namespace {
// Font 1 and pages first..first+pages-1, page i reading "第i页".
void addNumberedPages(OfdBuilder& b, int first, int pages)
{
    // The text objects refer to this font by its id, 1. Their own ids are 500 plus the page
    // number, so page 3 holds object 503 reading "第3页" and ids stay distinct within a package.
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = first; i < first + pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">第%2页</ofd:TextCode>"
                                 "</ofd:TextObject>").arg(500 + i).arg(i));
}
} // namespace

QByteArray ofdBytes(int pages, const QString& docXml)
{
    OfdBuilder b;
    addNumberedPages(b, 1, pages);
    if (!docXml.isEmpty())
        b.addDocumentXml(docXml);
    return b.build();
}

// With first 4 and pages 2 the text reads "第4页" and "第5页", so pages from different files can be
// told apart after they are combined.
QByteArray numberedOfdBytes(int first, int pages, const QString& docInfoXml)
{
    OfdBuilder b;
    addNumberedPages(b, first, pages);
    if (!docInfoXml.isEmpty())
        b.setDocInfoXml(docInfoXml);
    return b.build();
}

// The test ribbon has no editing tab, hence the product's own. Call stop() before starting again,
// as both pointers are overwritten here.
void EditWindow::start() { m_mw = startWindow(WindowSetup().productRibbon().size(1200, 900), m_plugin); }

// Can be called repeatedly, since stopWindow nulls both pointers. The destructor calls it too, so
// a test that returns early still cleans up.
void EditWindow::stop() { stopWindow(m_plugin, m_mw); }

OfdChildFrame* EditWindow::open(const QByteArray& bytes)
{
    // A failed write leaves m_path empty, so lastPath() does not go on naming the previous file.
    m_path = writeNumberedFile(m_dir, &m_fileNo, bytes);
    return m_path.isEmpty() ? nullptr : openPath(m_path);
}

OfdChildFrame* EditWindow::openPath(const QString& path)
{
    // Before start() there is no plug-in, and the result is null.
    OfdChildFrame* w = m_plugin ? openOfdWindow(m_plugin, m_mw, path) : nullptr;
    if (!w)
        return nullptr;
    w->resize(1000, 800);
    // Lets pending events from opening and resizing run first, so that a change they make to the
    // document's status is cleared by the next line.
    QCoreApplication::processEvents();
    w->getDoc()->changeDocStatus(false);
    return w;
}

} // namespace ofdtest
