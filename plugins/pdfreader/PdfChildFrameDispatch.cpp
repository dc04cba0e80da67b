// The PDF window's commands: its ribbon rows, named actions and automation verbs, the tool
// switches, printing and the properties dialog.
#include "Export_PDF.h"
#include "FVConvertDlg_Pdf.h"
#include "FVDocPropDialog_Pdf.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFDocViewScene.h"
#include "Log.h"
#include "PdfChildFrame.h"

#include <QMenu>
#include <QWidgetAction>

// The lambda captures nothing: one table serves all PDF windows, so a row may reach its window
// only through `w`. The macro is variadic so that commas in the statements do not split them.
#define FV_RUN(...) [](PdfChildFrame* w, const QList<void*>& args) { Q_UNUSED(args) __VA_ARGS__; }

// The PDF window's own rows; the rows it shares with the OFD window are FVFixedChildFrame's.
const FVFixedChildFrame::RibbonTable<PdfChildFrame>& PdfChildFrame::ribbonCommands()
{
    // Built on the first call and kept from then on. The recent-file row reads its first raw
    // argument as a `const QString*`, so the signal behind that control has to carry a string
    // first. Quick save names "saveFile", which pdfVerbs does not hold, so it lands in the base's
    // dynamicCall.
    static const RibbonTable<PdfChildFrame> table = {
        {"ribbon_button_yidong", {RibbonClicked, FV_RUN(w->onMoveaction())}},
        {"ribbon_button_xuanze", {RibbonClicked, FV_RUN(w->onSelectaction())}},
        {"ribbon_button_dhck", {RibbonClicked, FV_RUN(w->triggeredNaviPanel())}},
        {"ribbon_button_print", {RibbonClicked, FV_RUN(w->triggeredPrint())}},
        {"quick_access_print", {RibbonClicked, FV_RUN(w->triggeredPrint())}},
        {"quick_access_save", {RibbonClicked, FV_RUN(w->dynamicCall(QStringLiteral("saveFile"), {}))}},
        {"ribbon_start_action_property", {RibbonClicked, FV_RUN(w->on_appmenu_docproperty_clicked())}},
        // An empty event list names no file: nothing to open.
        {"ribbon_start_action_recentFile",
         {RibbonClicked, FV_RUN(if (!args.isEmpty() && args.first())
                                    w->on_appmenu_historyfile_clicked(*static_cast<const QString*>(args.first())))}},
        {"stamp_button_batch_verify", {RibbonClicked, FV_RUN(w->triggeredBatchVerify())}},
        {"esign_button_sign", {RibbonClicked, FV_RUN(w->triggeredSign())}},
        {"ukey_button_sign", {RibbonClicked, FV_RUN(w->triggeredUKeySign())}},
        {"scan_button_sign", {RibbonClicked, FV_RUN(w->triggeredScanSign())}},
        {"ribbon_start_action_export", {RibbonClicked, FV_RUN(w->on_appmenu_export_clicked())}},
        {"modify_button_OFD2PDF", {RibbonClicked, FV_RUN(w->onConvertDlg(0, 4))}},
        {"modify_button_PDF2OFD", {RibbonClicked, FV_RUN(w->onConvertDlg(4, 0))}},
        {"modify_button_PDF2PNG", {RibbonClicked, FV_RUN(w->onConvertDlg(4, 5))}},
        {"modify_button_PNG2PDF", {RibbonClicked, FV_RUN(w->onConvertDlg(5, 4))}},
    };
    return table;
}

QStringList PdfChildFrame::ribbonCommandIds()
{
    // The two lists are joined as they are: an id held by both tables would be listed twice.
    return ribbonCommands().keys() + sharedRibbonCommandIds();
}

void PdfChildFrame::onRibbonControlEvent(QObject* control, const QString& signature, QList<void*> args)
{
    dispatchRibbon(this, ribbonCommands(), control, signature, args);
}

void PdfChildFrame::onRibbonControlAction(const QString& action)
{
    // Names match exactly, case included, and an unknown one does nothing. The
    // "RibbonControlAction" verb comes through here as well.
    if (action == QLatin1String("print"))
        on_appmenu_print_clicked();
    else if (action == QLatin1String("fullscreen"))
        onFullScreenRead();
    else if (action == QLatin1String("textfind"))
        triggeredTextFind();
}

// ---------------------------------------------------------------- verbs

namespace {
using A = const QList<QVariant>&;
// No argument list has size -1, so this cannot be mistaken for a real count. dynamicCall skips the
// size check for it, and the row itself must cope with an empty list.
const int kAtLeastOne = -1;
} // namespace

// The return type is spelled out because bodies return bool as well as QVariant. Capturing nothing
// is what lets the lambda convert to the plain pointer in Verb::run.
#define FV_VERB(...) [](PdfChildFrame* w, A a) -> QVariant { Q_UNUSED(a) __VA_ARGS__; }

namespace {
struct Verb
{
    const char* name;
    // Exact number of arguments, or kAtLeastOne. Because dynamicCall checks an exact count before
    // run, those rows index `a` without testing its size.
    int count;
    QVariant (*run)(PdfChildFrame*, A);
};
} // namespace

static const Verb* pdfVerbs(int* n)
{
    // Verbs without a result return an invalid QVariant, the same answer a wrong argument count
    // gets, so a caller cannot tell the two apart.
    static const Verb verbs[] = {
        {"saveFileWithDispMask", kAtLeastOne,
         FV_VERB(FVPDFDocViewScene* v = w->pdfView(); return a.isEmpty() || !v ? false : v->saveWithDispMask(a[0].toString()))},
        {"autoVerifySign", 0, FV_VERB(w->autoVerifySign(); return QVariant())},
        {"SetSelectState", 1, FV_VERB(return w->SetSelectState(a[0].toInt()))},
        {"WebPrint", 6,
         FV_VERB(return w->WebPrint(a[0].toInt(), a[1].toString(), a[2].toString(), a[3].toBool(), a[4].toInt(),
                                    a[5].toBool()))},
        {"PrintOut", 5,
         FV_VERB(return w->PrintOut(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(), a[4].toString()))},
        {"SetPostilPenColor", 0, FV_VERB(w->SetPostilPenColor(); return QVariant())},
        {"EnableTools", 2, FV_VERB(return w->EnableTools(a[0].toString(), a[1].toInt()))},
        {"setZoomMode", 1,
         FV_VERB(if (w->getView()) w->getView()->changeZoomMode(a[0].toInt()); w->updateZoom(); return QVariant())},
        {"RibbonControlAction", 1, FV_VERB(w->onRibbonControlAction(a[0].toString()); return QVariant())},
        {"selectRibbinPage", 1, FV_VERB(w->selectRibbinPage(a[0].toString()); return QVariant())},
    };
    *n = int(sizeof(verbs) / sizeof(verbs[0]));
    return verbs;
}

QVariant PdfChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    int n = 0;
    const Verb* verbs = pdfVerbs(&n);
    for (int i = 0; i < n; ++i) {
        const Verb& v = verbs[i];
        // A matching name settles the call: "WebPrint" with 5 arguments instead of 6 is not
        // offered to the base either.
        if (name != QLatin1String(v.name))
            continue;
        // "saveFileWithDispMask" takes a path and ignores what follows; it answers false without one.
        if (v.count != kAtLeastOne && args.size() != v.count)
            return QVariant();
        return v.run(this, args);
    }
    return FVFixedChildFrame::dynamicCall(name, args);
}

QStringList PdfChildFrame::automationVerbs()
{
    // Lists this class's own verbs; names that only the base answers are not included.
    int n = 0;
    const Verb* verbs = pdfVerbs(&n);
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QString::fromLatin1(verbs[i].name);
    return names;
}

bool PdfChildFrame::EnableTools(const QString& toolNames, int enabled)
{
    Log::instance()->info(13, tr("PdfChildFrame::EnableTools: toolNames(%1) Enabled(%2)").arg(toolNames).arg(enabled));
    // A local copy, so every call starts from the stored setting and not from the map an earlier
    // call gave the view.
    QVariantMap map = setting(QStringLiteral("ToolEnabled")).toMap();
    // With "a;b" and 1, both ids enter the map and both controls get a true property. Empty parts
    // are kept, so "a;" also handles an empty id.
    for (const QString& id : toolNames.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        map.insert(id, enabled);
        updateControlProp(id, QStringLiteral("enabled_enableTool"), enabled == 1, QStringLiteral("enabled"));
    }
    if (FVPDFDocViewScene* v = pdfView())
        v->updateToolEnabled(map);
    return true;
}

namespace {
// Cursor state 2..19 → the annotation number it arms.
const int kAnnotOfState[] = {-1, -1, 5, 1, 0, 7, 13, 14, 15, 16, 4, 8, 6, 9, 10, 11, 2, 3, 12, 17};
} // namespace

bool PdfChildFrame::SetSelectState(int state)
{
    Log::instance()->info(13, tr("PdfChildFrame::SetSelectState: %1").arg(state));
    if (state == 1)
        return true;
    // The range check keeps the index inside the 20-entry table: state 2 arms annotation 5 and
    // state 19 annotation 17, while 0, 20 or -1 fall to the move tool.
    if (state >= 2 && state <= 19)
        triggeredAnnotPanel(kAnnotOfState[state]);
    else
        onMoveaction();
    return true;
}

void PdfChildFrame::SetPostilPenColor()
{
    Log::instance()->info(2, tr("PdfChildFrame::SetPostilPenColor"));
    choosePenColor();
}

// ---------------------------------------------------------------- tools

void PdfChildFrame::setTool(int viewTool, int toolMode)
{
    if (m_viewScene)
        m_viewScene->setTool(viewTool);
    // The view's tool and m_toolMode are separate numberings: select is 3 in one and 1 in the
    // other. The mode is stored even without a view, and before the buttons are updated.
    m_toolMode = toolMode;
    updateMouseBtn();
}

void PdfChildFrame::onMoveaction()
{
    setTool(0, 0);
    if (m_viewScene)
        m_viewScene->updateView(-1);
}

void PdfChildFrame::onSelectaction()
{
    setTool(3, 1);
    if (m_viewScene) {
        // Done before updateView so that the refresh already sees the changed visibility.
        m_viewScene->setMaskAnnotVisible(enAnnotType(34), false);
        m_viewScene->updateView(-1);
    }
}

// ---------------------------------------------------------------- printing and menus

// The print command and print verbs are in PdfChildFrame_print.cpp.

void PdfChildFrame::on_appmenu_export_clicked()
{
    Export_PDF dlg(this);
    dlg.exec();
}

void PdfChildFrame::onConvertDlg(int source, int target)
{
    // Gets the main window, whereas the export and properties dialogs get this frame.
    FVConvertDlg_Pdf dlg(m_mainWindow, source, target);
    dlg.doModel();
}

void PdfChildFrame::on_appmenu_docproperty_clicked()
{
    FVDocPropDialog_Pdf dlg(this);
    dlg.doModel();
}

