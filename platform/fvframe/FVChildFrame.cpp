/*
 * Forms the common base of a document window inside the main window: it holds the file path, the
 * changed mark, the ribbon bar and the shown zoom, and passes their changes on to the tab and the
 * main window. Loading a ribbon description builds the bar, and controls the loader asks for are
 * offered to the plugins. Ribbon pages may be built later, so the zoom is remembered and filled in
 * then. Changes of path, title or changed mark go through updateTab, which reads the current
 * fields. Loading and saving do nothing here and report failure.
 */
#include "FVChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVPluginHost.h"
#include "FVTitleBar.h"
#include "FVThemeManager.h"
#include "FVTitleBarTabItem.h"
#include "Log.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"

#include <QComboBox>
#include <QRegExpValidator>
#include "UILoad.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleOption>

#include <QFileInfo>
#include <fvbase/location.h>

#include <QUrl>
#include <QUrlQuery>

namespace {

// The splitter of a document window in one colour. A style sheet on the window would do the
// same, but it puts every widget below it (ribbon, panel, view) under the slower style-sheet
// style, a third of the window's set-up; a widget's own style reaches none of its children.
class SeparatorStyle : public QProxyStyle
{
public:
    void setColor(const QColor& color) { m_color = color; }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The separator is 3 wide; other measures come from the base style.
        return metric == PM_DockWidgetSeparatorExtent ? 3 : QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Until a valid colour is set, the base style draws the separator.
        if (element == PE_IndicatorDockWidgetResizeHandle && m_color.isValid())
            painter->fillRect(option->rect, m_color);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    QColor m_color;
};

using fvbase::isRemoteLocation;
using fvbase::localPathOf;
bool isRemote(const QString& s) { return isRemoteLocation(s); }
}

FVChildFrame::FVChildFrame(FVMainWindow* mainWindow, bool flag)
    : QMainWindow(mainWindow), m_bConstructFlag(flag), m_mainWindow(mainWindow)
{
    // A document window lives inside the main window, never as a window of its own.
    setWindowFlags(Qt::Widget);
    // Qt must not delete the frame on closing, as closeFile hands it to the main window after
    // close().
    setAttribute(Qt::WA_DeleteOnClose, false);
}

FVChildFrame::~FVChildFrame() = default;

// Calls a method by its name. Only updateControlProp with exactly four arguments is known;
// anything else is ignored. The result is invalid in either case, so it does not tell whether the
// call was made.
QVariant FVChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    if (name == QLatin1String("updateControlProp") && args.size() == 4)
        updateControlProp(args.at(0).toString(), args.at(1).toString(), args.at(2), args.at(3).toString());
    return QVariant();
}

FVRibbonBar* FVChildFrame::ribbonBar() const
{
    return m_ribbonBar.data();
}

void FVChildFrame::updateControlProp(const QString& id, const QString& prop, const QVariant& value,
                                          const QString& target)
{
    if (m_ribbonBar)
        m_ribbonBar->setControlProperty(id, prop, value, target);
}

// An invalid value means that there is no bar or no such control.
QVariant FVChildFrame::getControlProp(const QString& id, const QString& prop) const
{
    FVRibbonControl* c = m_ribbonBar ? m_ribbonBar->control(id) : nullptr;
    return c ? c->widgetProperty(prop, false) : QVariant();
}

// True means that the command belongs to the frame, not that it was carried out: another event of
// the same control, or a missing main window, also gives true.
bool FVChildFrame::runFrameCommand(const QString& id, const QString& eventName)
{
    const bool open =
        id == QLatin1String("ribbon_start_popup_open_openlocal") || id == QLatin1String("quick_access_open");
    const bool exit = id == QLatin1String("ribbon_start_action_exit");
    if (!open && !exit)
        return false;
    if (eventName != QLatin1String("clicked()") || !m_mainWindow)
        return true;
    if (open)
        m_mainWindow->openFileCommand();
    else
        m_mainWindow->close();
    return true;
}

UILoad* FVChildFrame::loadRibbonDescription(const QString& relativePath)
{
    auto* loader = new UILoad(this);
    // Connected before loading, because the loader asks for controls while it builds the bar.
    connect(loader, &UILoad::createControl, this, &FVChildFrame::onCreateControl);
    loader->loadRibbonXml(FVGlobalManager::instance()->resource(relativePath));
    FVRibbonBar* bar = loader->bar();
    m_ribbonBar = bar;
    // Without a bar the loader is still returned, so callers have to check its bar().
    if (!bar)
        return loader;
    bar->setParent(this);
    connect(bar, &FVRibbonBar::pageBuilt, this, &FVChildFrame::onRibbonPageBuilt);
    FVTheme* theme = FVThemeManager::instance()->theme();
    const int height = theme ? theme->findInt(QStringLiteral("FVRibbonBar.Height")) : 0;
    // A theme without a height for the bar leaves it at its own size hint.
    bar->setFixedHeight(height > 0 ? height : bar->sizeHint().height());
    addToolBar(bar);
    return loader;
}

void FVChildFrame::showZoomInRibbon(float scale)
{
    // Stored before the check for a bar, so that pages built later find it.
    m_zoomShown = scale;
    if (!m_ribbonBar)
        return;
    // A box of a tab not built yet gets the zoom when it is (onRibbonPageBuilt).
    QList<FVRibbonControl*> boxes = m_ribbonBar->builtControls(QStringLiteral("ribbon_button_bili")).mid(0, 1);
    // Only the first built box of each id is filled; an id without one adds nothing.
    boxes += m_ribbonBar->builtControls(QStringLiteral("page_button_bili")).mid(0, 1);
    showZoomIn(boxes, scale);
}

void FVChildFrame::showZoomIn(const QList<FVRibbonControl*>& boxes, float scale)
{
    for (FVRibbonControl* control : boxes) {
        auto* combo = qobject_cast<QComboBox*>(control->contentWidget());
        if (!combo)
            continue;
        // Fetched before the new validator is set, as the box does not delete the one it had.
        const QValidator* old = combo->validator();
        combo->setValidator(
            new QRegExpValidator(QRegExp(QStringLiteral("[1-9]{1}[0-9]{0,3}.?[0-9]{0,1}%?$")), combo));
        // The validator an earlier refresh gave the box goes.
        if (old && old->parent() == combo)
            delete old;
        // Scale 1.25 shows as "125.0%", and the largest zoom of the page view, 64, as "6400.0%",
        // which still fits the four digits the validator takes.
        combo->setEditText(QString::number(double(scale) * 100.0, 'f', 1) + QLatin1Char('%'));
    }
}

void FVChildFrame::onRibbonPageBuilt(const QString& tabObjectName)
{
    FVRibbonPage* page = m_ribbonBar ? m_ribbonBar->page(tabObjectName) : nullptr;
    // A zoom of 0 or less means that none has been shown yet.
    if (!page || m_zoomShown <= 0)
        return;
    // Only the new page's boxes: text typed in another box and not yet entered stays.
    QList<FVRibbonControl*> boxes;
    for (const char* id : {"ribbon_button_bili", "page_button_bili"})
        boxes += page->findChildren<FVRibbonControl*>(QString::fromLatin1(id));
    showZoomIn(boxes, m_zoomShown);
}

// Finds the widget by its object name below the container; an unknown id changes nothing.
void FVChildFrame::updateToolEnabled(const QString& id, bool enabled, QObject* container)
{
    if (id.isEmpty() || !container)
        return;
    if (QWidget* w = container->findChild<QWidget*>(id))
        w->setEnabled(enabled);
}


bool FVChildFrame::loadFile(const QString& pathOrUrl)
{
    Log::instance()->info(1, QStringLiteral("FVChildFrame::loadFile: %1 (no document model)").arg(pathOrUrl));
    return false;
}

// Codes 0 and 2 give the bare file name, codes 1, 3 and 4 the whole path or URL, and others
// nothing. For a remote path ending in "b.pdf?fileID=7" the name is "b.pdf", as the query is no
// part of it.
QString FVChildFrame::getTitle(int code)
{
    if (m_filePath.isEmpty())
        return QString();
    switch (code) {
    case 0:
    case 2:
        if (isRemote(m_filePath))
            return QUrl(m_filePath).fileName();
        return QFileInfo(localPathOf(m_filePath)).fileName();
    case 1:
    case 3:
    case 4:
        return m_filePath;
    default:
        return QString();
    }
}

void FVChildFrame::closeFile()
{
    // A locked frame refuses to close and then stays in the main window.
    if (!close())
        return;
    if (m_mainWindow)
        m_mainWindow->removeChildFrame(this);
}

// Stands in for QWidget::close(): it runs OnClose and does not hide the widget itself.
bool FVChildFrame::close()
{
    if (m_bCloseLock)
        return false;
    OnClose();
    return true;
}

bool FVChildFrame::save()
{
    return false;
}

bool FVChildFrame::saveAs(const QString& path)
{
    Q_UNUSED(path)
    return false;
}

int FVChildFrame::titleSupportFlag()
{
    return 60;
}

void FVChildFrame::OnOpen()
{
    updateTab();
    if (m_mainWindow)
        m_mainWindow->childFrameChanged(this);
}

// The changed mark goes without a question, so whatever is to be kept must be saved before.
void FVChildFrame::OnClose()
{
    m_bModified = false;
    updateTab();
}

void FVChildFrame::OnFileDownloadFinished(bool ok)
{
    // A finished download counts as opening the file; a failed one is only logged and leaves the
    // tab as it is.
    if (ok) {
        OnOpen();
    } else {
        Log::instance()->info(1, QStringLiteral("FVChildFrame::OnFileDownloadFinished: download failed: %1").arg(m_filePath));
    }
}

bool FVChildFrame::isMyCloudFile() const
{
    if (!isRemote(m_filePath))
        return false;
    // The presence of the item decides; its value is not looked at.
    return QUrlQuery(QUrl(m_filePath)).hasQueryItem(QStringLiteral("fileID"));
}

// The frame keeps no signature state of its own; the notices only reach the log.
void FVChildFrame::OnAddSignature(int sealIndex)
{
    Log::instance()->debug(4, QStringLiteral("FVChildFrame::OnAddSignature: %1").arg(sealIndex));
}

void FVChildFrame::OnDelSignature(int sealIndex)
{
    Log::instance()->debug(4, QStringLiteral("FVChildFrame::OnDelSignature: %1").arg(sealIndex));
}

void FVChildFrame::OnModSignature(int sealIndex, bool valid)
{
    Log::instance()->debug(4, QStringLiteral("FVChildFrame::OnModSignature: %1 %2").arg(sealIndex).arg(valid));
}

void FVChildFrame::onCreateControl(const QString& id, const QString& kind)
{
    Q_UNUSED(kind)
    if (!m_mainWindow || !m_mainWindow->pluginHost())
        return;
    // The bar being built is the sending loader's; a window may also have built it already.
    FVRibbonBar* bar = nullptr;
    // sender() is set only while a signal is being handled, so a direct call goes on to the search
    // among the children.
    if (auto* loader = qobject_cast<UILoad*>(sender()))
        bar = loader->bar();
    if (!bar)
        bar = findChild<FVRibbonBar*>();
    m_mainWindow->pluginHost()->offerControl(id, bar, this);
}

// An upload counts as saving: the changed mark goes, and a status bar, if the frame has one, shows
// the message for 3 seconds.
void FVChildFrame::onUploadURLFinished()
{
    m_bModified = false;
    updateTab();
    Log::instance()->info(1, QStringLiteral("FVChildFrame::onUploadURLFinished: %1").arg(m_filePath));
    if (auto* bar = findChild<QStatusBar*>())
        bar->showMessage(QStringLiteral("上传成功"), 3000);
}

// The changed mark is left alone, so the tab still shows unsaved changes.
void FVChildFrame::onUploadURLError()
{
    Log::instance()->info(1, QStringLiteral("FVChildFrame::onUploadURLError: %1").arg(m_filePath));
    FVMessageBox::information(this, QStringLiteral("错误"), QStringLiteral("上传失败！"),
                              FVMessageBox::Ok, FVMessageBox::Information);
}

void FVChildFrame::setFilePath(const QString& pathOrUrl)
{
    // Compared before the path is overwritten. The tab is refreshed even for the same path, the
    // main window only for a new one.
    const bool moved = m_filePath != pathOrUrl;
    m_filePath = pathOrUrl;
    // A file of the user's own cloud storage: its link carries the user's file id and is not
    // offered for sharing (the image window's title flags leave out the link bit).
    m_bRemoteFlag = isMyCloudFile();
    updateTab();
    // The main window's title names the file too.
    if (moved && m_mainWindow)
        m_mainWindow->childFrameChanged(this);
}

// Does nothing while the title bar has no tab for this frame, so it may be called before the tab
// exists.
void FVChildFrame::updateTab()
{
    if (!m_mainWindow || !m_mainWindow->titleBar())
        return;
    FVTitleBarTabItem* item = m_mainWindow->titleBar()->naviBar()->findItem(this);
    if (!item)
        return;
    // A title given by setTabTitle wins, even an empty one; an empty name from getTitle leaves the
    // tab's text as it was.
    const QString text = m_tabTitleSet ? m_tabTitle : getTitle(0);
    if (m_tabTitleSet || !text.isEmpty())
        item->setText(text);
    const QString tips = getTitle(1);
    if (!tips.isEmpty())
        item->setTips(tips);
    item->setChanged(m_bModified);
}

void FVChildFrame::setTabTitle(const QString& text)
{
    // A flag of its own lets an empty title count as given. It stays set, so a later setFilePath
    // does not bring the file name back.
    m_tabTitleSet = true;
    m_tabTitle = text;
    updateTab();
}

void FVChildFrame::paintSeparatorIn(const QColor& color)
{
    // SeparatorStyle has no Q_OBJECT, so qobject_cast cannot be used to recognise it.
    auto* style = dynamic_cast<SeparatorStyle*>(this->style());
    if (!style) {
        style = new SeparatorStyle;
        // setStyle() does not take ownership; as a child the style goes with the frame. Later
        // calls find it again and only change its colour.
        style->setParent(this);
        setStyle(style);
    }
    style->setColor(color);
    update();
}
