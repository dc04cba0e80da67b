// Page marks of an OFD window: the watermark and anti-fake dialogs, clearing every watermark,
// the four stamp placing tools and the watermark verbs of automation.
#include "FVAffixDialog.h"
#include "FVAntiFakeDialog.h"
#include "FVChapterDialog.h"
#include "FVDocManager.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVPreSealDialog.h"
#include "FVStampDialog.h"
#include "FVWaterMarkDialog.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdMarks.h"
#include "fixdoc/fixdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Position code and offsets of the verbs' x and y (-1: not given).
void placeAt(int x, int y, stWatermarkParam* p)
{
    // The two tests index the table as 0 or 1. Neither given picks 0, x alone 1, y alone 4 and
    // both 6, so placeAt(30, -1, p) reads codes[1][0], which is 1.
    static const int codes[2][2] = {{0, 4}, {1, 6}}; // [x given][y given]
    p->position = codes[x != -1][y != -1];
    // A coordinate that was not given becomes offset 0, so -1 itself cannot be asked for as an
    // offset. The sign of y is turned around: x = 30, y = 20 is stored as offsets 30 and -20.
    p->offsetX = x == -1 ? 0 : x;
    p->offsetY = y == -1 ? 0 : -y;
}

} // namespace

QColor OfdMarks::antiFakeColor(int level)
{
    // Levels 16 and 17 have values of their own; the formula would give them 239 and 238. Level 10
    // gives 255 - 10 = 245. A level outside 0 to 255 takes blue out of QColor's range and the
    // colour becomes invalid.
    const int blue = level == 16 ? 224 : level == 17 ? 210 : 255 - level;
    return QColor(253, 254, blue, 255);
}

void OfdMarks::refreshThumbnails()
{
    if (FVNaviPanel* panel = m_w.naviPanel())
        panel->updateThumbnailView();
}

void OfdMarks::triggeredWatermarkDialog()
{
    if (!m_w.m_viewScene)
        return;
    // The dialog works on the scene it is given. Cancelling it leaves before the thumbnails are
    // refreshed and before the usage event is sent.
    FVWaterMarkDialog dlg(m_w.m_viewScene);
    if (dlg.exec() != QDialog::Accepted)
        return;
    refreshThumbnails();
    m_w.sendUsageEvent(QStringLiteral("Watermark"));
}

void OfdMarks::triggeredWatermarkMngDialog()
{
    if (!m_w.m_document)
        return;
    const int answer = FVMessageBox::information(&m_w, OfdChildFrame::tr("提示"), OfdChildFrame::tr("是否清除所有水印"),
                                                 FVMessageBox::Yes | FVMessageBox::No, 1);
    if (answer != FVMessageBox::Yes)
        return;
    // Clearing takes three calls, because the running and the print watermarks are each cleared
    // apart from deleteWatermark. Leaving one out would keep that sort in the document although
    // the user agreed to clear all of them.
    if (FVDocWatermarkManager* wm = m_w.m_document->getWatermarkManager()) {
        wm->deleteWatermark();
        wm->clearRunningWatermark();
        wm->clearPrintWatermark();
    }
    if (m_w.m_viewScene)
        m_w.m_viewScene->updateView(-1);
    refreshThumbnails();
    Log::instance()->info(13, QStringLiteral("清空水印"));
}

void OfdMarks::triggeredAntiFakeDialog()
{
    if (!m_w.m_viewScene)
        return;
    FVAntiFakeDialog dlg(m_w.m_viewScene);
    // Connected before exec(), which does not return until the dialog closes, so the test document
    // opens while the dialog is still up. The window is the context object, so the connection ends
    // with it; the lambda uses this object, which must live as long as the window.
    QObject::connect(&dlg, &FVAntiFakeDialog::openTestFileClicked, &m_w, [this] { onOpenAntiFakeTestFileClicked(); });
    if (dlg.exec() != QDialog::Accepted)
        return;
    refreshThumbnails();
    m_w.sendUsageEvent(QStringLiteral("AntiFake"));
}

// The shipped test document opens as a new document on a copy in the user's temporary folder:
// a save asks where to and never writes into the program's folder, the copy goes when its
// window closes, and it is never a recent file.
void OfdMarks::onOpenAntiFakeTestFileClicked()
{
    if (!m_w.m_mainWindow)
        return;
    const QString name = QStringLiteral("防伪溯源测试文档");
    const QString shipped =
        FVGlobalManager::instance()->programPath() + QStringLiteral("/docs/") + name + QStringLiteral(".ofd");
    const QDir temp(QDir::tempPath());
    QString copy;
    // Takes the first free name: the plain one, then "(2)" up to "(100)". QFile::copy does not
    // overwrite, so a file that turns up between the test and the copy only moves the search on.
    // When the shipped file is missing every attempt fails, and the empty path leads to the
    // message below.
    for (int n = 1; n <= 100 && copy.isEmpty(); ++n) {
        const QString candidate =
            temp.filePath(n == 1 ? name + QStringLiteral(".ofd") : QStringLiteral("%1(%2).ofd").arg(name).arg(n));
        if (!QFileInfo::exists(candidate) && QFile::copy(shipped, candidate))
            copy = candidate;
    }
    if (copy.isEmpty()) {
        FVMessageBox::information(&m_w, OfdChildFrame::tr("提示"), OfdChildFrame::tr("无法打开防伪溯源测试文档。"),
                                  FVMessageBox::Ok, 1);
        return;
    }
    // QFile::copy carries the source's permissions over, so a shipped file that is read-only would
    // give a read-only copy. Owner write is added to whatever rights the copy already has.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
    QString error;
    // The document manager has to accept the copy before the main window opens it by the same
    // path. When it refuses, the message is shown and nothing is opened.
    if (!FVDocManager::instance()->adoptConverted(0, copy, fixdoc::ConvertReport(), &error, nullptr, shipped)) {
        FVMessageBox::information(&m_w, OfdChildFrame::tr("提示"), OfdChildFrame::tr("无法打开防伪溯源测试文档。"),
                                  FVMessageBox::Ok, 1);
        return;
    }
    m_w.m_mainWindow->openFileByPath(copy);
}

// Arms placing tool `tool` with tool mode `mode`, the view keeping the record; then the
// usage event. The tool buttons are refreshed by the caller in every case.
void OfdMarks::armPlacingTool(int tool, int mode, const char* event)
{
    // Callers hand their record to the scene first and arm the tool afterwards, so the tool has
    // something to place as soon as it is active. In all four pairs the mode is the tool number
    // plus three: 20 and 23, 21 and 24, 22 and 25, 23 and 26.
    if (m_w.m_viewScene)
        m_w.m_viewScene->setTool(tool);
    m_w.m_toolMode = mode;
    m_w.sendUsageEvent(QString::fromLatin1(event));
}

void OfdMarks::triggeredChapter()
{
    Log::instance()->info(13, QStringLiteral("戳记"));
    FVChapterDialog dlg(m_w.m_mainWindow);
    if (dlg.doModel() && m_w.m_viewScene) {
        auto* info = new stChapterInfo;
        // getPixmap returns the picture and sets applySign as well, so the flag can be tested only
        // after this call.
        info->image = dlg.getPixmap(info->applySign);
        // A mark that is to be signed is refused while the document has unsaved changes. The scene
        // has not received the record yet, so the picture and the record are still owned here and
        // both must be freed.
        if (info->applySign && m_w.refusedForUnsavedChanges()) {
            delete info->image;
            delete info;
            m_w.updateMouseBtn();
            return;
        }
        m_w.m_viewScene->setChapterPixmap(info);
        armPlacingTool(20, 23, "Chapter");
    }
    m_w.updateMouseBtn();
}

void OfdMarks::triggeredPreSeal()
{
    Log::instance()->info(13, QStringLiteral("预盖章"));
    FVPreSealDialog dlg(m_w.m_mainWindow);
    if (dlg.doModel() && m_w.m_viewScene) {
        auto* info = new stPerSealInfo;
        // Besides returning the picture, this call fills in the id, the name and the size in
        // millimetres. The record has no signing flag to test, so it goes straight to the scene.
        info->image = dlg.getPixmap(info->id, info->name, info->widthMM, info->heightMM);
        m_w.m_viewScene->setPerSeal(info);
        armPlacingTool(21, 24, "PreSeal");
    }
    m_w.updateMouseBtn();
}

void OfdMarks::triggeredStamp()
{
    Log::instance()->info(13, QStringLiteral("橡皮图章"));
    FVStampDialog dlg(m_w.m_mainWindow);
    if (dlg.doModel() && m_w.m_viewScene) {
        auto* info = new stStampInfo(dlg.m_stampInfo);
        // The picture passes from the dialog's record to the new one. Clearing the dialog's
        // pointer leaves a single owner, which is what allows the refusal below to delete the
        // picture.
        dlg.m_stampInfo.image = nullptr;
        if (info->applySign && m_w.refusedForUnsavedChanges()) {
            delete info->image;
            delete info;
            return;
        }
        m_w.m_viewScene->setStamp(info);
        armPlacingTool(22, 25, "Stamp");
    }
    m_w.updateMouseBtn();
}

void OfdMarks::triggeredAffix()
{
    Log::instance()->info(13, QStringLiteral("署名章"));
    FVAffixDialog dlg(m_w.m_mainWindow);
    if (dlg.doModel() && m_w.m_viewScene) {
        auto* info = new stStampInfo(dlg.getAffiInfo());
        if (info->applySign && m_w.refusedForUnsavedChanges()) {
            delete info->image;
            delete info;
            m_w.updateMouseBtn();
            return;
        }
        // This mark uses the same record type and the same setStamp call as the rubber stamp. Only
        // the tool and mode numbers tell the two apart.
        m_w.m_viewScene->setStamp(info);
        armPlacingTool(23, 26, "Affix");
    }
    m_w.updateMouseBtn();
}

// ---------------------------------------------------------------- verbs

QString OfdMarks::userName() const
{
    // Without a main window the name is empty, and so it is when the call's result does not
    // convert to a string. The verbs store it as the mark's host either way.
    return m_w.m_mainWindow ? m_w.m_mainWindow->dynamicCall(QStringLiteral("getUserName"), {}).toString() : QString();
}

// Hands the record to the watermark manager; the view is redrawn when it was taken.
bool OfdMarks::addMark(stWatermarkParam& p, int target)
{
    // The document is used without a test here, so each verb must have checked it before calling.
    // A missing manager counts as a refusal.
    FVDocWatermarkManager* wm = m_w.m_document->getWatermarkManager();
    const bool ok = wm && wm->addWatermark(p, target);
    if (ok && m_w.m_viewScene)
        m_w.m_viewScene->updateView(-1);
    return ok;
}

bool OfdMarks::antiFake(const QString& text, const QString& fontName, int fontSize, int colourLevel, int angle,
                        int printOnly)
{
    if (!m_w.m_document || !m_w.canEditWatermarks())
        return false;
    stWatermarkParam p;
    p.kind = 0;
    p.opacity = 1.0f;
    p.scale = 1.0f;
    p.angle = angle;
    p.colour = antiFakeColor(colourLevel);
    p.pages = QStringLiteral("all");
    p.host = userName();
    p.text = text;
    p.font = fontName;
    p.size = fontSize;
    p.above = true;
    p.tile = false;
    // Target 2 is the one PrintWaterMark uses too; 0 is the target of WateMark and InsertImageExt.
    return addMark(p, printOnly != 0 ? 2 : 0);
}

bool OfdMarks::PrintWaterMark(const QString& strContent, const QString& strFName, int fontSize, int red, int green,
                              int blue, int angle)
{
    Log::instance()->info(
        2, QStringLiteral("OfdChildFrame::PrintWaterMark strContent(%1) strFName(%2)").arg(strContent, strFName));
    if (!m_w.m_document || !m_w.canEditWatermarks())
        return false;
    stWatermarkParam p;
    // Kind, position, above and tile are not set in this verb and keep the record's own defaults,
    // so changing those defaults changes this mark.
    p.opacity = 0.5f;
    p.scale = 1.0f;
    p.angle = angle;
    p.colour = QColor(red, green, blue, 255);
    p.pages = QStringLiteral("all");
    p.host = userName();
    p.text = strContent;
    p.font = strFName;
    p.size = fontSize;
    return addMark(p, 2);
}

bool OfdMarks::WateMark(int firstPage, int lastPage, const QString& text, int opacityPercent, int fontSize, int angle,
                        bool behind, int x, int y)
{
    Log::instance()->info(2, QStringLiteral("OfdChildFrame::WateMark text(%1)").arg(text));
    if (!m_w.m_document || !m_w.canEditWatermarks())
        return false;
    stWatermarkParam p;
    placeAt(x, y, &p);
    // The percentage becomes a fraction, 30 giving 0.3, while InsertImageExt takes its opacity as
    // a fraction already.
    p.opacity = opacityPercent / 100.0f;
    p.scale = 1.0f;
    p.angle = angle;
    p.colour = QColor(Qt::black);
    // The range is always written with both ends: pages 2 to 5 give "2-5", and page 3 alone gives
    // "3-3".
    p.pages = QStringLiteral("%1-%2").arg(firstPage).arg(lastPage);
    p.host = userName();
    p.text = text;
    p.font = QStringLiteral("宋体");
    p.size = fontSize;
    p.above = !behind;
    return addMark(p, 0);
}

bool OfdMarks::InsertImageExt(int page, int x, int y, int width, int height, const QString& imagePath, bool above,
                              float opacity, int angle)
{
    Log::instance()->info(2, QStringLiteral("OfdChildFrame::InsertImageExt image(%1)").arg(imagePath));
    if (!m_w.m_document || !m_w.canEditWatermarks())
        return false;
    QPixmap image;
    // An image that does not load is refused rather than added as an empty mark.
    if (!image.load(imagePath))
        return false;
    // A zero keeps that side at the picture's own pixel size, and the proportions are not
    // preserved: a 200 by 100 picture with width 50 and height 0 becomes 50 by 100. With both zero
    // no scaling is done.
    if (width != 0 || height != 0)
        image = image.scaled(width != 0 ? width : image.width(), height != 0 ? height : image.height(),
                             Qt::IgnoreAspectRatio, Qt::FastTransformation);
    stWatermarkParam p;
    p.kind = 1;
    placeAt(x, y, &p);
    p.opacity = opacity;
    p.scale = 1.0f;
    p.angle = angle;
    p.pages = QString::number(page);
    p.host = userName();
    p.above = above;
    p.image = image;
    return addMark(p, 0);
}
