// Call by name: the window's verbs with their exact argument counts.
#include "FVBookMarkView.h"
#include "FVDocAnnotManager.h"
#include "FVDocBookmark.h"
#include "FVDocBookmarkManager.h"
#include "FVDocTextManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVDocument_Ofd.h"
#include "FVFixedDocViewScene.h"
#include "FVNaviPanel.h"
#include "FixedFrameUILoad.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"
#include "OfdMarks.h"
#include "OfdSignVerbs.h"
#include "OfdViewVerbs.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

namespace {
// Lets a caller drive the window by verb name, with the arguments given as a list of QVariants.
// dynamicCall finds the name in a static table, checks the argument count, has finishEdit close
// any open edit and then runs the row's lambda, which converts the arguments by position and calls
// the window or one of its helpers: viewVerbs, signVerbs or marks. A name with no row goes on to
// FVFixedChildFrame. automationVerbs repeats the table's names by hand, so a verb added, renamed
// or dropped has to be changed in both places.
const int kAny = -1;
using A = const QList<QVariant>&;

// "EnablePages" visibility: a bool as it is, a number non-zero, the texts "true" and "false"
// in any case, any other text its integer (toInt alone turns "true" into hidden).
bool visibleArg(const QVariant& v)
{
    // The type is tested before any conversion, because texts need rules of their own while a bool
    // needs none.
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    // Only texts come in here. One that is neither word falls through to the integer test at the
    // end, so "2" shows the pages and "0" hides them.
    if (v.userType() == QMetaType::QString) {
        // Blanks around the word are dropped for the comparison, so " TRUE " counts as true.
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // A text that is no number converts to 0 and so means hidden, as does an invalid QVariant; a
    // negative number such as -1 means visible.
    return v.toInt() != 0;
}
}

// Wraps a row's statements in a lambda without captures, which is what lets it convert to the
// plain function pointer in Verb::run. The window therefore comes in as w and the arguments as a.
// The macro is variadic because the statements hold commas of their own. Each row has to return a
// value on its own, with QVariant() for calls that yield nothing.
#define FV_VERB(...) [](OfdChildFrame* w, A a) -> QVariant { Q_UNUSED(a) __VA_ARGS__; }

// Runs the verb called name and hands back its result. An invalid QVariant has several meanings
// here: the argument count was wrong, the open edit could not be finished, or the verb ran and has
// no result. A caller can't tell these apart from the return value alone.
QVariant OfdChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    // One row of the table. The lambdas index the argument list without checking it, so count must
    // cover the highest index used: a row that reads a[8] needs 9.
    struct Verb
    {
        // Compared as Latin-1 and with case, so "gotofirstpage" does not match the "GotoFirstPage"
        // row. The spelling is part of the interface, odd names such as "WateMark" included.
        const char* name;
        // The exact number of arguments, or kAny for a row that takes whatever it is given and
        // reads none of it.
        int count;
        // Gets the window as a parameter, so the row itself holds nothing that belongs to one
        // window.
        QVariant (*run)(OfdChildFrame*, A);
    };
    // Built once, on the first call, and then shared by all windows of this class. The lambdas
    // stand inside a member function and so may use private members such as m_uiLoad and
    // m_viewScene.
    static const Verb verbs[] = {
        {"getUILoad", kAny, FV_VERB(return QVariant::fromValue<void*>(static_cast<UILoad*>(w->m_uiLoad)))},
        {"onMoveaction", kAny, FV_VERB(w->onMoveaction(); return QVariant())},
        {"insertHandWriting", 9,
         FV_VERB(return w->viewVerbs()->insertHandWriting(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(),
                                                          a[4].toInt(), a[5].toInt(), a[6].toInt(), a[7].toInt(),
                                                          a[8].toString()))},
        {"SelectedBookMarkName", 0, FV_VERB(return w->viewVerbs()->SelectedBookMarkName())},
        {"ContentText", 0, FV_VERB(return w->viewVerbs()->ContentText())},
        {"CursorState", 0, FV_VERB(return w->viewVerbs()->CursorState())},
        {"EnableTools", 2, FV_VERB(return w->EnableTools(a[0].toString(), a[1].toInt()))},
        {"ShowSignDlg", 1, FV_VERB(return w->ShowSignDlg(a[0].toInt()))},
        {"EnablePages", 3,
         FV_VERB(return w->viewVerbs()->EnablePages(a[0].toString(), visibleArg(a[1]), a[2].toString()))},
        {"FullSize", 0, FV_VERB(w->FullSize(); return QVariant())},
        {"SmallSize", 0, FV_VERB(w->SmallSize(); return QVariant())},
        {"GotoPreviousScreen", 0, FV_VERB(return w->viewVerbs()->GotoPreviousScreen())},
        {"GotoNextScreen", 0, FV_VERB(return w->viewVerbs()->GotoNextScreen())},
        {"WebSetScrollBarPos", 2, FV_VERB(return w->viewVerbs()->WebSetScrollBarPos(a[0].toInt(), a[1].toInt()))},
        {"SetSelectState", 1, FV_VERB(return w->viewVerbs()->SetSelectState(a[0].toInt()))},
        {"GotoFirstPage", 0, FV_VERB(return w->viewVerbs()->GotoFirstPage())},
        {"GotoLastPage", 0, FV_VERB(return w->viewVerbs()->GotoLastPage())},
        {"GotoPreviousPage", 0, FV_VERB(return w->viewVerbs()->GotoPreviousPage())},
        {"GotoNextPage", 0, FV_VERB(return w->viewVerbs()->GotoNextPage())},
        {"WebPrint", 6,
         FV_VERB(return w->WebPrint(a[0].toInt(), a[1].toString(), a[2].toString(), a[3].toBool(), a[4].toInt(),
                                    a[5].toBool()))},
        {"PrintOut", 5,
         FV_VERB(return w->PrintOut(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(), a[4].toString()))},
        {"CreateSignature", 6,
         FV_VERB(return w->signVerbs()->CreateSignature(a[0].toInt(), a[1].toString(), a[2].toInt(), a[3].toInt(),
                                                        a[4].toString(), a[5].toString()))},
        {"SeriesSignature", 7,
         FV_VERB(return w->signVerbs()->SeriesSignature(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toString(),
                                                        a[4].toInt(), a[5].toString(), a[6].toString()))},
        {"FastSeriesSignature", 8,
         FV_VERB(return w->signVerbs()->FastSeriesSignature(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toString(),
                                                            a[4].toInt(), a[5].toString(), a[6].toString(),
                                                            a[7].toInt()))},
        {"CreateStraddleSignature", 7,
         FV_VERB(return w->signVerbs()->CreateStraddleSignature(a[0].toInt(), a[1].toString(), a[2].toString(),
                                                                a[3].toInt(), a[4].toInt(), a[5].toString(),
                                                                a[6].toString()))},
        {"DestroySignature", 0, FV_VERB(return w->signVerbs()->DestroySignature())},
        {"SignatureItem", 1, FV_VERB(return w->signVerbs()->SignatureItem(a[0].toInt()))},
        {"GetPageSize", 2, FV_VERB(return w->viewVerbs()->GetPageSize(a[0].toInt(), a[1].toInt()))},
        {"GotoBookMark", 1, FV_VERB(return w->viewVerbs()->GotoBookMark(a[0].toString()))},
        {"WateMark", 9,
         FV_VERB(return w->marks()->WateMark(a[0].toInt(), a[1].toInt(), a[2].toString(), a[3].toInt(), a[4].toInt(),
                                             a[5].toInt(), a[6].toBool(), a[7].toInt(), a[8].toInt()))},
        {"InsertImageExt", 9,
         FV_VERB(return w->marks()->InsertImageExt(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt(),
                                                   a[5].toString(), a[6].toBool(), a[7].toFloat(), a[8].toInt()))},
        {"PrintWaterMark", 7,
         FV_VERB(return w->marks()->PrintWaterMark(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(),
                                                   a[4].toInt(), a[5].toInt(), a[6].toInt()))},
        {"FindFirst", 0, FV_VERB(w->viewVerbs()->FindFirst(); return QVariant())},
        {"SearchText", 1, FV_VERB(return w->viewVerbs()->SearchText(a[0].toString()))},
        {"GetTextPosition", 4,
         FV_VERB(return w->viewVerbs()->GetTextPosition(a[0].toInt(), a[1].toString(), a[2].toBool(), a[3].toInt()))},
        {"SetPostilPenColor", 0, FV_VERB(w->SetPostilPenColor(); return QVariant())},
        {"SetPostilPenWidth", 1, FV_VERB(w->SetPostilPenWidth(a[0].toInt()); return QVariant())},
        {"GetBookMarks", 0, FV_VERB(return w->viewVerbs()->GetBookMarks())},
        {"FileSize", 0, FV_VERB(return QVariant::fromValue<float>(w->viewVerbs()->FileSize()))},
        {"SetCoordinate", 1, FV_VERB(return w->viewVerbs()->SetCoordinate(a[0].toString()))},
        {"GetCoordinate", 0, FV_VERB(return w->viewVerbs()->GetCoordinate())},
        {"SetDisplaySignName", 1, FV_VERB(return w->viewVerbs()->SetDisplaySignName(a[0].toString()))},
        {"antiFake", 6,
         FV_VERB(return w->marks()->antiFake(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(), a[4].toInt(),
                                             a[5].toInt()))},
        {"setExportEnabled", 1, FV_VERB(w->setExportEnabled(a[0].toBool()); return QVariant())},
        {"setImportEnabled", 1, FV_VERB(w->setImportEnabled(a[0].toBool()); return QVariant())},
        {"appendFileInOfd", 2, FV_VERB(return w->viewVerbs()->appendFileInOfd(a[0].toString(), a[1].toString()))},
        {"maskKeyWord", 2, FV_VERB(return w->viewVerbs()->maskKeyWord(a[0].toString(), a[1].toInt()))},
        {"setZoomMode", 1,
         FV_VERB(if (w->m_viewScene) w->m_viewScene->changeZoomMode(a[0].toInt()); w->updateZoom(); return QVariant())},
        {"ribbonControlAction", 1, FV_VERB(w->onRibbonControlAction(a[0].toString()); return QVariant())},
        {"selectRibbinPage", 1, FV_VERB(w->selectRibbinPage(a[0].toString()); return QVariant())},
    };
    // A linear search in table order, where the first row with the name decides. A second row with
    // the same name but another count would never be reached.
    for (const Verb& v : verbs) {
        // Rows with other names are skipped before their count is looked at, so the count check
        // below concerns the named verb alone.
        if (name != QLatin1String(v.name))
            continue;
        // A known verb with the wrong count stops here and is not offered to the base class.
        // "GetPageSize" with one argument, for example, returns an invalid QVariant, and the open
        // edit is left as it was because this test comes before finishEdit.
        if (v.count != kAny && args.size() != v.count)
            return QVariant();
        // The editor asks for the ribbon loader while it opens; every other verb sees the
        // document with the open edit written back.
        if (name != QLatin1String("getUILoad") && !finishEdit())
            return QVariant();
        // The count has been checked and the edit closed by now, so the lambda can index its
        // arguments directly.
        return v.run(this, args);
    }
    // Reached only when no row has the name. The arguments go on unchanged, and here no edit has
    // been finished on the base class's behalf.
    return FVFixedChildFrame::dynamicCall(name, args);
}

// Lists the names that dynamicCall answers from its own table, without those that only the base
// class knows.
QStringList OfdChildFrame::automationVerbs()
{
    // Kept in the same order as the rows in dynamicCall, which makes the two easy to compare side
    // by side.
    return {"getUILoad", "onMoveaction", "insertHandWriting", "SelectedBookMarkName", "ContentText", "CursorState",
            "EnableTools", "ShowSignDlg", "EnablePages", "FullSize", "SmallSize", "GotoPreviousScreen",
            "GotoNextScreen", "WebSetScrollBarPos", "SetSelectState", "GotoFirstPage", "GotoLastPage",
            "GotoPreviousPage", "GotoNextPage", "WebPrint", "PrintOut", "CreateSignature", "SeriesSignature",
            "FastSeriesSignature", "CreateStraddleSignature", "DestroySignature", "SignatureItem", "GetPageSize",
            "GotoBookMark", "WateMark", "InsertImageExt", "PrintWaterMark", "FindFirst", "SearchText",
            "GetTextPosition", "SetPostilPenColor", "SetPostilPenWidth", "GetBookMarks", "FileSize",
            "SetCoordinate", "GetCoordinate", "SetDisplaySignName", "antiFake", "setExportEnabled",
            "setImportEnabled", "appendFileInOfd", "maskKeyWord", "setZoomMode", "ribbonControlAction",
            "selectRibbinPage"};
}
