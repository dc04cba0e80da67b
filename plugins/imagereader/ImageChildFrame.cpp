/*
 * Runs the window of one image document, from loading to closing. Both loadFile overloads store
 * the document, build the ribbon and end in onDocLoadFinished, which a remote document reaches
 * only once its download is done. That method fills the view and brings the controls in line with
 * it. Ribbon clicks and calls by name then act on the view, the document or a print controller
 * created for the job. The document belongs to the document manager, so the window gives it back
 * by file name, either in close() or in the destructor.
 */
#include "ImageChildFrame.h"

#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVPrintSet_Img.h"
#include "FVTitleBar.h"
#include "ImageViewScene.h"
#include "FVRibbonState.h"
#include "UILoad.h"

#include <QFileInfo>
#include <QShortcut>

ImageChildFrame::ImageChildFrame(FVMainWindow* mainWindow, bool flag) : FVChildFrame(mainWindow, flag)
{
    m_scene = new ImageViewScene(this);
    setCentralWidget(m_scene);
    // The signal has an int and a QString form, so the one wanted must be named.
    connect(m_scene, qOverload<int>(&ImageViewScene::currentPageChanged), this, &ImageChildFrame::updatePageBtn);
    auto* print = new QShortcut(QKeySequence(QStringLiteral("Ctrl+P")), this);
    // Ctrl+P works wherever the keyboard focus is inside the active window.
    print->setContext(Qt::WindowShortcut);
    connect(print, &QShortcut::activated, this, &ImageChildFrame::on_appmenu_print_clicked, Qt::DirectConnection);
}

// close() clears m_doc, so a window closed in the normal way does not give its document back a
// second time here.
ImageChildFrame::~ImageChildFrame()
{
    // A window destroyed without close() still gives its document back.
    if (m_doc)
        FVDocManager::instance()->close(m_doc->fileName());
    m_doc = nullptr;
}

// A local document, or a remote one already downloaded, is shown at once. Otherwise a busy mark
// covers the window, and the document's signals later lead to onDocLoadFinished or
// onDownloadError. True therefore means that the document was accepted, not that it is already
// visible.
bool ImageChildFrame::loadFile(FVDocument* doc)
{
    if (!doc)
        return false;
    // The ribbon has to exist before onDocLoadFinished, which sets the properties of its controls.
    loadRibbonBar();
    m_doc = doc;
    setFilePath(doc->fileName());
    connect(doc, &FVDocument::downloadCloudFileFinished, this, &ImageChildFrame::onDocLoadFinished);
    connect(doc, &FVDocument::openURLError, this, &ImageChildFrame::onDownloadError);
    if (doc->isUrl() && !doc->isDownloadCloudFileFinished()) {
        m_busyMark = new FVBusyMark(QStringLiteral("正在加载中，请耐心等待"), this);
        m_busyMark->setGeometry(0, 0, width(), height());
        // Cancelling the wait closes the window in the same way as the ribbon's close command.
        connect(m_busyMark, &FVBusyMark::cancelBtnClicked, this, &ImageChildFrame::on_appmenu_close_clicked);
        m_busyMark->show();
        return true;
    }
    onDocLoadFinished();
    return true;
}

bool ImageChildFrame::loadFile(const QString& path)
{
    int status = 6;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc)
        return false;
    m_doc = doc;
    setFilePath(doc->fileName());
    loadRibbonBar();
    onDocLoadFinished();
    return true;
}

void ImageChildFrame::onDocLoadFinished()
{
    // m_doc is a QPointer, so it is also null here if the document was destroyed during the
    // download.
    if (!m_doc)
        return;
    if (m_busyMark) {
        // The mark lives on until the event loop deletes it; clearing the pointer now keeps
        // resizeEvent away from it.
        m_busyMark->deleteLater();
        m_busyMark = nullptr;
    }
    // The view needs the document before the zoom mode: without one, changeZoomMode would only
    // note the mode and compute no scale.
    m_scene->loadDoc(m_doc);
    m_scene->changeZoomMode(ImageViewScene::ZoomFitPage);
    updateZoom();
    updatePageBtn();
    // A GIF plays as it is: it cannot be turned.
    const bool turns = m_doc->getDocType() != FVDOC_TYPE_GIF;
    updateControlProp(QStringLiteral("page_button_ssz"), QStringLiteral("enabled"), turns, QString());
    updateControlProp(QStringLiteral("page_button_ni"), QStringLiteral("enabled"), turns, QString());
    // This method can run more than once for the same document, and a unique connection keeps
    // updateZoom from being called several times per change.
    connect(m_doc, &FVDocument::scaleChanged, this, &ImageChildFrame::updateZoom, Qt::UniqueConnection);
    OnOpen();
    if (m_doc->isUrl())
        OnFileDownloadFinished(true);
}

void ImageChildFrame::onDownloadError()
{
    // The user is told first; then the failure is reported to the base and the window's tab is
    // removed, if it has one.
    FVMessageBox::information(mainWindow(), QStringLiteral("错误"), QStringLiteral("文件下载失败"), 0x400, 1);
    OnFileDownloadFinished(false);
    if (mainWindow() && mainWindow()->titleBar() && mainWindow()->titleBar()->naviBar()) {
        FVNavigationBar* tabs = mainWindow()->titleBar()->naviBar();
        if (FVTitleBarTabItem* item = tabs->findItem(this))
            tabs->removeTab(item);
    }
}

// Loads the ribbon's description and supplies two callbacks: one looks up the image window's own
// rows for a control, the other passes an id and event to runFrameCommand.
void ImageChildFrame::loadRibbonBar()
{
    UILoad* loader = loadRibbonDescription(QStringLiteral("ribbon/ribbon_img.xml"));
    FVRibbon_answer(
        loader, this, [this](const QString& id) { return ribbonRows(id); },
        [this](const QString& id, const QString& event) { runFrameCommand(id, event); });
}

// Each row joins control names, the events they react to and the action to run. A ribbon button
// and its page-bar twin share a row, so they cannot drift apart.
QList<FVRibbonRow> ImageChildFrame::ribbonRows(const QString& id)
{
    // The zoom row captures id by value, because its action runs after this method has returned
    // and must know which of the two boxes was edited.
    const QString clicked = QStringLiteral("clicked()");
    // The picture window counts its fixed zoom modes from 2, not 1 as the page views do.
    return {
        {{"ribbon_button_bili", "page_button_bili"},
         {"editingFinished()", "currentIndexChanged(int)"},
         [this, id] { onScaleChange(id); }},
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {clicked}, [this] { onScaleDown(); }},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {clicked}, [this] { onScaleUp(); }},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {clicked}, [this] { triggeredShowRate(2); }},
        {{"ribbon_button_shiying", "page_button_shiying"}, {clicked}, [this] { triggeredShowRate(3); }},
        {{"ribbon_button_yegao", "page_button_yegao"}, {clicked}, [this] { triggeredShowRate(4); }},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {clicked}, [this] { triggeredShowRate(5); }},
        {{"page_button_ssz"}, {clicked}, [this] { triggeredRightTurn(); }},
        {{"page_button_ni"}, {clicked}, [this] { triggeredLeftTurn(); }},
        {{"ribbon_button_print", "ribbon_start_action_print", "quick_access_print"},
         {clicked},
         [this] { on_appmenu_print_clicked(); }},
        {{"ribbon_start_action_close"}, {clicked}, [this] { on_appmenu_close_clicked(); }},
        {{"ribbon_button_diyiye"}, {clicked}, [this] { triggeredHeadPage(); }},
        {{"ribbon_button_shangyiye"}, {clicked}, [this] { triggeredFrontPage(); }},
        {{"ribbon_button_xiayiye"}, {clicked}, [this] { triggeredNextPage(); }},
        {{"ribbon_button_zuihouyiye"}, {clicked}, [this] { triggeredTailPage(); }},
        {{"ribbon_button_goto"}, {"editingFinished()"}, [this] { onGotoAction(); }},
    };
}

// A known name with the wrong number of arguments returns an invalid QVariant and is not passed on
// to the base. setZoomMode returns the same after success, so its caller cannot tell the two
// apart.
QVariant ImageChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    if (name == QLatin1String("getFilePath"))
        return getTitle(3);
    if (name == QLatin1String("setZoomMode")) {
        if (args.size() == 1) {
            // The number is a view mode and goes to the view unchanged; it is not one of the
            // ribbon's numbers that triggeredShowRate translates.
            m_scene->changeZoomMode(args[0].toInt());
            updateZoom();
        }
        return QVariant();
    }
    if (name == QLatin1String("WebPrint")) {
        if (args.size() != 6)
            return QVariant();
        return WebPrint(args[0].toInt(), args[1].toString(), args[2].toString(), args[3].toBool(), args[4].toInt(),
                        args[5].toBool());
    }
    if (name == QLatin1String("PrintOut")) {
        if (args.size() != 5)
            return QVariant();
        return PrintOut(args[0].toString(), args[1].toString(), args[2].toInt(), args[3].toInt(), args[4].toString());
    }
    return FVChildFrame::dynamicCall(name, args);
}

void ImageChildFrame::on_appmenu_print_clicked()
{
    // Each print request gets a controller of its own, created as a child of this window.
    auto* controller = new FVPrintSet_Img(mainWindow(), this);
    controller->showPrintDialog();
}

bool ImageChildFrame::WebPrint(int copies, const QString& printer, const QString& area, bool showDialog, int signStatus,
                               bool duplex)
{
    if (!m_doc)
        return false;
    // The print service's road: a direct job releases its controller, a shown dialog keeps it.
    auto* controller = new FVPrintSet_Img(mainWindow(), this);
    return controller->webPrint(copies, printer, area, showDialog, signStatus, duplex);
}

bool ImageChildFrame::PrintOut(const QString& printer, const QString& area, int flags, int copies,
                               const QString& options)
{
    if (!m_doc)
        return false;
    // Options that are not a JSON object leave the defaults; a direct job releases its controller.
    auto* controller = new FVPrintSet_Img(mainWindow(), this);
    return controller->printOut(printer, area, flags, copies, options);
}

QString ImageChildFrame::getTitle(int code)
{
    if (!m_doc)
        return QString();
    // Codes 0 and 2 give the short name: "/a/b.png" becomes "b.png", while a remote document
    // supplies its cloud file name. Codes 1, 3 and 4 give the full name, and other codes an empty
    // string.
    if (code == 0 || code == 2)
        return m_doc->isUrl() ? m_doc->cloudFileName() : QFileInfo(m_doc->fileName()).fileName();
    if (code == 1 || code == 3 || code == 4)
        return m_doc->fileName();
    return QString();
}

int ImageChildFrame::titleSupportFlag()
{
    if (!m_doc)
        return 0;
    if (!m_doc->isUrl())
        return 60;
    // m_bRemoteFlag counts only for remote documents; a local one has already returned 60.
    return m_bRemoteFlag ? 8 : 24;
}

bool ImageChildFrame::close()
{
    if (!m_doc)
        return true;
    // The manager is called first, because the name is read from the document that the next line
    // forgets. OnClose comes last and already finds the window without a document. A second
    // close() returns true early and does not repeat any of this.
    FVDocManager::instance()->close(m_doc->fileName());
    m_doc = nullptr;
    OnClose();
    return true;
}

void ImageChildFrame::on_appmenu_close_clicked() { closeFile(); }

void ImageChildFrame::resizeEvent(QResizeEvent* event)
{
    // The mark lies over the window outside its layout, so its size must follow by hand.
    if (m_busyMark)
        m_busyMark->setGeometry(0, 0, width(), height());
    QWidget::resizeEvent(event);
}
