// Call by name: the window's verbs with their exact argument counts, and the verbs that move
// the view and read its text, bookmarks, sizes and coordinates.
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

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

namespace {
const int kAny = -1;
using A = const QList<QVariant>&;
// Double format of the verbs' texts: Qt's general format, six significant digits.
QString num(double v)
{
    return QString::number(v, 'g', 6);
}

// "EnablePages" visibility: a bool as it is, a number non-zero, the texts "true" and "false"
// in any case, any other text its integer (toInt alone turns "true" into hidden).
bool visibleArg(const QVariant& v)
{
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    if (v.userType() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return v.toInt() != 0;
}
}

#define FV_VERB(...) [](OfdChildFrame* w, A a) -> QVariant { Q_UNUSED(a) __VA_ARGS__; }

QVariant OfdChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    struct Verb
    {
        const char* name;
        int count;
        QVariant (*run)(OfdChildFrame*, A);
    };
    static const Verb verbs[] = {
        {"getUILoad", kAny, FV_VERB(return QVariant::fromValue<void*>(static_cast<UILoad*>(w->m_uiLoad)))},
        {"onMoveaction", kAny, FV_VERB(w->onMoveaction(); return QVariant())},
        {"insertHandWriting", 9,
         FV_VERB(return w->insertHandWriting(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt(),
                                             a[5].toInt(), a[6].toInt(), a[7].toInt(), a[8].toString()))},
        {"SelectedBookMarkName", 0, FV_VERB(return w->SelectedBookMarkName())},
        {"ContentText", 0, FV_VERB(return w->ContentText())},
        {"CursorState", 0, FV_VERB(return w->CursorState())},
        {"EnableTools", 2, FV_VERB(return w->EnableTools(a[0].toString(), a[1].toInt()))},
        {"ShowSignDlg", 1, FV_VERB(return w->ShowSignDlg(a[0].toInt()))},
        {"EnablePages", 3, FV_VERB(return w->EnablePages(a[0].toString(), visibleArg(a[1]), a[2].toString()))},
        {"FullSize", 0, FV_VERB(w->FullSize(); return QVariant())},
        {"SmallSize", 0, FV_VERB(w->SmallSize(); return QVariant())},
        {"GotoPreviousScreen", 0, FV_VERB(return w->GotoPreviousScreen())},
        {"GotoNextScreen", 0, FV_VERB(return w->GotoNextScreen())},
        {"WebSetScrollBarPos", 2, FV_VERB(return w->WebSetScrollBarPos(a[0].toInt(), a[1].toInt()))},
        {"SetSelectState", 1, FV_VERB(return w->SetSelectState(a[0].toInt()))},
        {"GotoFirstPage", 0, FV_VERB(return w->GotoFirstPage())},
        {"GotoLastPage", 0, FV_VERB(return w->GotoLastPage())},
        {"GotoPreviousPage", 0, FV_VERB(return w->GotoPreviousPage())},
        {"GotoNextPage", 0, FV_VERB(return w->GotoNextPage())},
        {"WebPrint", 6,
         FV_VERB(return w->WebPrint(a[0].toInt(), a[1].toString(), a[2].toString(), a[3].toBool(), a[4].toInt(),
                                    a[5].toBool()))},
        {"PrintOut", 5,
         FV_VERB(return w->PrintOut(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(), a[4].toString()))},
        {"CreateSignature", 6,
         FV_VERB(return w->CreateSignature(a[0].toInt(), a[1].toString(), a[2].toInt(), a[3].toInt(),
                                           a[4].toString(), a[5].toString()))},
        {"SeriesSignature", 7,
         FV_VERB(return w->SeriesSignature(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toString(), a[4].toInt(),
                                           a[5].toString(), a[6].toString()))},
        {"FastSeriesSignature", 8,
         FV_VERB(return w->FastSeriesSignature(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toString(),
                                               a[4].toInt(), a[5].toString(), a[6].toString(), a[7].toInt()))},
        {"CreateStraddleSignature", 7,
         FV_VERB(return w->CreateStraddleSignature(a[0].toInt(), a[1].toString(), a[2].toString(), a[3].toInt(),
                                                   a[4].toInt(), a[5].toString(), a[6].toString()))},
        {"DestroySignature", 0, FV_VERB(return w->DestroySignature())},
        {"SignatureItem", 1, FV_VERB(return w->SignatureItem(a[0].toInt()))},
        {"GetPageSize", 2, FV_VERB(return w->GetPageSize(a[0].toInt(), a[1].toInt()))},
        {"GotoBookMark", 1, FV_VERB(return w->GotoBookMark(a[0].toString()))},
        {"WateMark", 9,
         FV_VERB(return w->WateMark(a[0].toInt(), a[1].toInt(), a[2].toString(), a[3].toInt(), a[4].toInt(),
                                    a[5].toInt(), a[6].toBool(), a[7].toInt(), a[8].toInt()))},
        {"InsertImageExt", 9,
         FV_VERB(return w->InsertImageExt(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt(),
                                          a[5].toString(), a[6].toBool(), a[7].toFloat(), a[8].toInt()))},
        {"PrintWaterMark", 7,
         FV_VERB(return w->PrintWaterMark(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(),
                                          a[4].toInt(), a[5].toInt(), a[6].toInt()))},
        {"FindFirst", 0, FV_VERB(w->FindFirst(); return QVariant())},
        {"SearchText", 1, FV_VERB(return w->SearchText(a[0].toString()))},
        {"GetTextPosition", 4,
         FV_VERB(return w->GetTextPosition(a[0].toInt(), a[1].toString(), a[2].toBool(), a[3].toInt()))},
        {"SetPostilPenColor", 0, FV_VERB(w->SetPostilPenColor(); return QVariant())},
        {"SetPostilPenWidth", 1, FV_VERB(w->SetPostilPenWidth(a[0].toInt()); return QVariant())},
        {"GetBookMarks", 0, FV_VERB(return w->GetBookMarks())},
        {"FileSize", 0, FV_VERB(return QVariant::fromValue<float>(w->FileSize()))},
        {"SetCoordinate", 1, FV_VERB(return w->SetCoordinate(a[0].toString()))},
        {"GetCoordinate", 0, FV_VERB(return w->GetCoordinate())},
        {"SetDisplaySignName", 1, FV_VERB(return w->SetDisplaySignName(a[0].toString()))},
        {"antiFake", 6,
         FV_VERB(return w->antiFake(a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toInt(), a[4].toInt(),
                                    a[5].toInt()))},
        {"setExportEnabled", 1, FV_VERB(w->setExportEnabled(a[0].toBool()); return QVariant())},
        {"setImportEnabled", 1, FV_VERB(w->setImportEnabled(a[0].toBool()); return QVariant())},
        {"appendFileInOfd", 2, FV_VERB(return w->appendFileInOfd(a[0].toString(), a[1].toString()))},
        {"maskKeyWord", 2, FV_VERB(return w->maskKeyWord(a[0].toString(), a[1].toInt()))},
        {"setZoomMode", 1,
         FV_VERB(if (w->m_viewScene) w->m_viewScene->changeZoomMode(a[0].toInt()); w->updateZoom(); return QVariant())},
        {"ribbonControlAction", 1, FV_VERB(w->onRibbonControlAction(a[0].toString()); return QVariant())},
        {"selectRibbinPage", 1, FV_VERB(w->selectRibbinPage(a[0].toString()); return QVariant())},
    };
    for (const Verb& v : verbs) {
        if (name != QLatin1String(v.name))
            continue;
        if (v.count != kAny && args.size() != v.count)
            return QVariant();
        // The editor asks for the ribbon loader while it opens; every other verb sees the
        // document with the open edit written back.
        if (name != QLatin1String("getUILoad") && !finishEdit())
            return QVariant();
        return v.run(this, args);
    }
    return FVFixedChildFrame::dynamicCall(name, args);
}

QStringList OfdChildFrame::automationVerbs()
{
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

// ---------------------------------------------------------------- tools

namespace {
// Cursor state codes: the annotation command of each, and the tool mode it arms.
struct CursorTool
{
    int annot;
    int toolMode;
};
const CursorTool kCursorTools[] = {
    {-1, 0},  {-1, 1},  {5, 2},   {1, 3},   {0, 4},   {7, 9},   {13, 8},  {14, 10}, {15, 11}, {16, 12},
    {4, 13},  {8, 14},  {6, 15},  {9, 16},  {10, 17}, {11, 18}, {2, 19},  {3, 20},  {12, 21}, {17, 22},
};
}

int OfdChildFrame::CursorState()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::CursorState"));
    const int tool = m_viewScene ? m_viewScene->tool() : 0;
    if (tool == 3)
        return 1;
    if (tool >= 7 && tool <= 10)
        return tool - 1;
    if (tool != 5)
        return 0;
    for (int code = 2; code < 20; ++code)
        if (kCursorTools[code].toolMode == m_toolMode && code != 6 && (code < 7 || code > 9))
            return code;
    return 6;
}

bool OfdChildFrame::SetSelectState(int code)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SetSelectState: %1").arg(code));
    if (code == 1)
        onSelectaction();
    else if (code >= 2 && code <= 19)
        triggeredAnnotPanel(kCursorTools[code].annot);
    else
        onMoveaction();
    return true;
}

// ---------------------------------------------------------------- pages and the view

bool OfdChildFrame::EnablePages(const QString& pages, bool visible, const QString& prohitText)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::EnablePages: pages(%1) visible(%2) prohitText(%3)")
                                  .arg(pages).arg(visible ? 1 : 0).arg(prohitText));
    FVNaviPanel* panel = naviPanel();
    if (!m_document || !m_viewScene || !panel)
        return false;
    const bool ok = m_document->visiblePages(pages, visible, prohitText);
    m_viewScene->updateView(-1);
    panel->updateThumbnailView();
    return ok;
}

bool OfdChildFrame::GotoPreviousScreen()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoPreviousScreen"));
    if (m_viewScene) {
        QScrollBar* bar = m_viewScene->verticalScrollBar();
        bar->setValue(bar->value() - m_viewScene->height());
    }
    return true;
}

bool OfdChildFrame::GotoNextScreen()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoNextScreen"));
    if (m_viewScene) {
        QScrollBar* bar = m_viewScene->verticalScrollBar();
        bar->setValue(bar->value() + m_viewScene->height());
    }
    return true;
}

bool OfdChildFrame::WebSetScrollBarPos(int x, int y)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::WebSetScrollBarPos: xy(%1 %2)").arg(x).arg(y));
    if (!m_viewScene)
        return true;
    auto place = [](QScrollBar* bar, int v) {
        if (v == -3)
            bar->setValue(int((bar->maximum() - bar->minimum()) * 0.5));
        else if (v == -2)
            bar->setValue(bar->maximum());
        else if (v == -1)
            bar->setValue(bar->minimum());
        else if (v > 0)
            bar->setValue(v);
    };
    place(m_viewScene->horizontalScrollBar(), x);
    place(m_viewScene->verticalScrollBar(), y);
    return true;
}

int OfdChildFrame::GetPageSize(int pageNo, int index)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GetPageSize pageNo %1 index %2").arg(pageNo).arg(index));
    if (!m_document)
        return 0;
    const QSize size = m_document->getPageSize(pageNo);
    if (index == 0)
        return size.width();
    if (index == 1)
        return size.height();
    return m_document->getRotate();
}

float OfdChildFrame::FileSize()
{
    if (!m_document)
        return 0.0f;
    return float(QFileInfo(m_document->fileName()).size()) * (1.0f / 1024.0f);
}

// The page position at the top left of the window, with the view's rotation, scale and mode.
QString OfdChildFrame::GetCoordinate()
{
    if (!m_document || !m_viewScene)
        return QString();
    const int p = m_viewScene->firstPageNo();
    const QRect area = m_viewScene->getPageArea(p);
    const QPointF offset(qMax(0, m_viewScene->horizontalScrollBar()->value() - area.left()),
                         qMax(0, m_viewScene->verticalScrollBar()->value() - area.top()));
    const QPointF pos = m_viewScene->viewPagePosTophysicalPagePos(p, offset);
    const QString text = QStringLiteral("Rotation=%1\nZoomValue=%2\nCurrPageNo=%3\nShowMode=%4\nX=%5\nY=%6")
                             .arg(m_document->getRotate())
                             .arg(num(m_document->getScale()))
                             .arg(p)
                             .arg(m_viewScene->readMode())
                             .arg(num(pos.x()))
                             .arg(num(pos.y()));
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GetCoordinate: %1").arg(text));
    return text;
}

// The inverse of GetCoordinate: X and Y become the view position on the page.
bool OfdChildFrame::SetCoordinate(const QString& text)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SetCoordinate: %1").arg(text));
    if (!m_document || !m_viewScene)
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (lines.size() != 6)
        return false;
    static const char* const keys[] = {"Rotation=", "ZoomValue=", "CurrPageNo=", "ShowMode=", "X=", "Y="};
    QStringList v;
    for (int i = 0; i < 6; ++i) {
        const QString value = lines[i].mid(int(qstrlen(keys[i])));
        if (value.isEmpty())
            return false;
        v << value;
    }
    m_document->setRotate(v[0].toInt(nullptr, 10));
    m_document->setScale(v[1].toFloat());
    m_viewScene->changeReadMode(v[3].toInt(nullptr, 10));
    const int page = v[2].toInt(nullptr, 10);
    const QPointF viewPos = m_viewScene->physicalPagePosToviewPagePos(page, QPointF(v[4].toDouble(), v[5].toDouble()));
    m_viewScene->gotoPage(page, viewPos.toPoint());
    return true;
}

// ---------------------------------------------------------------- bookmarks

QString OfdChildFrame::SelectedBookMarkName()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SelectedBookMarkName"));
    FVNaviPanel* panel = naviPanel();
    FVBookMarkView* view = panel ? panel->getBookMarkView() : nullptr;
    return view ? view->selectBookmark() : QString();
}

int OfdChildFrame::GotoBookMark(const QString& name)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::GotoBookMark %1").arg(name));
    FVDocBookmarkManager* bm = m_document ? m_document->getBookMarkManager() : nullptr;
    FVDocBookmark* mark = bm ? bm->getBookmarkByName(name) : nullptr;
    if (!mark || !m_viewScene)
        return 0;
    const QPointF at = m_viewScene->physicalPagePosToviewPagePos(mark->pageNo(), QPointF(mark->pagePos()));
    m_viewScene->gotoPage(mark->pageNo(), at.toPoint());
    return 1;
}

QString OfdChildFrame::GetBookMarks()
{
    if (!m_document)
        return QString();
    QJsonArray list;
    if (FVDocBookmarkManager* bm = m_document->getBookMarkManager()) {
        for (int i = 0; i < bm->getBookmarkCount(); ++i) {
            if (FVDocBookmark* mark = bm->getBookmark(i))
                list.append(QJsonObject{{"Parent", QString()}, {"BookMark", mark->getName()}});
        }
    }
    // Keys in the order "Parent", "BookMark": QJsonObject sorts them, which is that order.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonObject{{"BookMarks", list}}).toJson(QJsonDocument::Compact));
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::GetBookMarks: %1").arg(text));
    return text;
}

// ---------------------------------------------------------------- text

QString OfdChildFrame::ContentText()
{
    FVDocTextManager* tm = m_document ? m_document->getTextManager() : nullptr;
    if (!tm)
        return QString();
    const QString text = tm->wholeString();
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::ContentText: %1").arg(text));
    return text;
}

QString OfdChildFrame::SearchText(const QString& text)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::SearchText: %1").arg(text));
    FVDocTextManager* tm = m_document ? m_document->getTextManager() : nullptr;
    if (!tm)
        return QString();
    QList<FVTextInfo*> hits = tm->searchDoc(text, 0, 0);
    QStringList items;
    for (FVTextInfo* chain : hits) {
        items << (chain ? QStringLiteral("%1@%2@%3").arg(chain->pageNo).arg(num(chain->rect.x())).arg(num(chain->rect.y()))
                        : QString());
        FVDocTextManager::freeChain(chain);
    }
    hits.clear();
    return items.join(QLatin1Char(','));
}

QString OfdChildFrame::GetTextPosition(int pageNo, const QString& text, bool flag, int mode)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GetTextPosition: text(%1) pageNo(%2)").arg(text).arg(pageNo));
    FVDocTextManager* tm = m_document ? m_document->getTextManager() : nullptr;
    FVTextInfo* r = tm ? tm->searchPage(text, pageNo, 0, flag, 0) : nullptr;
    if (!r)
        return QString();
    double x, y;
    if (mode != 0) {
        x = r->rect.x();
        y = r->rect.y() + r->rect.height();
    } else {
        // Without a second record the match's own first record stands for it.
        const FVTextInfo* e = r->matchLink ? r->matchLink : r;
        x = (r->rect.x() + e->rect.x()) * 0.5;
        y = (r->rect.y() + e->rect.y()) * 0.5;
    }
    const QString answer = QStringLiteral("Page:%1;X:%2;Y:%3").arg(r->pageNo).arg(num(x)).arg(num(y));
    FVDocTextManager::freeChain(r);
    return answer;
}

void OfdChildFrame::FindFirst()
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::FindFirst"));
    triggeredTextFind();
}

// Lays masks over the words; the text itself stays in the file (no redaction).
bool OfdChildFrame::maskKeyWord(const QString& keyWord, int mode)
{
    FVDocTextManager* tm = m_document ? m_document->getTextManager() : nullptr;
    FVDocAnnotManager* am = m_document ? m_document->getAnnotManager() : nullptr;
    // Masks are annotations: the annotation command's permissions hold here too.
    if (!tm || !am || !permitted("PermsEdit") || !permitted("PermsAnnot"))
        return false;
    QList<QPair<int, QRectF>> found;
    QList<FVTextInfo*> hits = tm->searchDoc(keyWord, 0, 0);
    for (FVTextInfo* chain : hits) {
        if (!chain)
            continue;
        QRectF box;
        for (const FVTextInfo* r = chain; r; r = r->next)
            box = box.united(r->rect);
        found.append({int(chain->pageNo), box});
        FVDocTextManager::freeChain(chain);
    }
    hits.clear();
    if (found.isEmpty() || mode < 0 || mode == 1 || mode > 3)
        return false;
    QList<int> pagesDone;
    for (const auto& f : found) {
        const QSizeF page = m_document->getPageSize(f.first);
        if (mode == 0) {
            am->addRectMask(f.first, f.second, 32);
        } else if (mode == 2) {
            am->addRectMask(f.first, QRectF(0, f.second.y(), page.width(), f.second.height()), 32);
        } else if (!pagesDone.contains(f.first)) {
            pagesDone << f.first;
            am->addRectMask(f.first, QRectF(0, 0, page.width(), page.height()), 32);
        }
    }
    if (m_viewScene)
        m_viewScene->updateView(-1);
    return true;
}

// ---------------------------------------------------------------- document changes

bool OfdChildFrame::appendFileInOfd(const QString& file, const QString& pages)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::appendFileInOfd: %1").arg(file));
    auto* ofd = qobject_cast<FVDocument_Ofd*>(m_document);
    if (!ofd || !permitted("PermsEdit") || !ofd->appendFileInOfd(file, pages))
        return false;
    if (m_viewScene)
        m_viewScene->reset();
    if (FVNaviPanel* panel = naviPanel())
        panel->OnUpdateContent();
    ofd->changeDocStatus(true);
    updateRibbons(8);
    return true;
}

bool OfdChildFrame::SetDisplaySignName(const QString& name)
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::SetDisplaySignName: %1").arg(name));
    OES::OESPluginManager::instance()->setDisplaySignName(name);
    // No seal component of the suite shows a display name: the caller is not told it took effect.
    return false;
}

// The pen settings come from the annotation pen panel; a call in the window's first second
// makes the panel now rather than failing.
bool OfdChildFrame::insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth,
                                      int sourceHeight, int penWidth, const QString& points)
{
    if (!m_document)
        return false;
    if (!m_annotMenu)
        createAnnotMenu();
    stAnnotation* pen = annotPenSettings();
    if (!pen)
        return false;
    pen->lineWidth = penWidth;
    if (FVDocAnnotManager* am = m_document->getAnnotManager())
        am->setAnnotationArg(pen);
    auto* view = qobject_cast<FVFixedDocViewScene*>(m_viewScene);
    return view && view->insertHandWriting(pageNo, x, y, width, height, sourceWidth, sourceHeight, penWidth, points);
}
