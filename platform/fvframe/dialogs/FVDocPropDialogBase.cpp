/*
 * Builds the parts of a document properties dialog and fills them from the window's document.
 * createFrame lays out the tab widget and the OK button; addPage puts pages into that tab widget,
 * so it needs createFrame first. infoRows makes the value widgets and keeps them in members,
 * captionedColumns sets such rows beside their captions, and createFontPage makes the font list.
 * fillInfo writes into these widgets, so it must come after both infoRows and createFontPage. The
 * wording of paths, times, usage and fonts comes from FVDocPropText.
 */
#include "FVDocPropDialogBase.h"
#include "FVDocPropText.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVInfoLabel.h"
#include "FVListView.h"
#include "FVScrollCentralArea.h"
#include "FVThemeManager.h"
#include "FVTinyTabWidget.h"
#include "FVUtil.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
int S(int n) { return FVUtil_scalePixel(n); }

QString themeResource(const char* name) { return FVThemeManager::instance()->theme()->resource(QLatin1String(name)); }
} // namespace

FVDocPropDialogBase::FVDocPropDialogBase(FVFixedChildFrame* window)
    : FVDialog(window, Qt::WindowFlags()), m_window(window)
{
    // Without a window there is no document, and fillInfo then returns before it touches a widget.
    m_doc = window ? window->getDoc() : nullptr;
    FVTool::setModelSkin(this, themeResource("dialog/dialog.qss"));
    setWindowTitle(tr("文档属性"));
}

FVDocPropDialogBase::~FVDocPropDialogBase() = default;

QString FVDocPropDialogBase::GetFitWidthPath(const QString& path, const QString& fileName, int maxLen)
{
    return FVDocPropText::fitWidthPath(path, fileName, maxLen);
}

// Creates m_tabs and m_ok. The click of m_ok is not connected here.
void FVDocPropDialogBase::createFrame(const QString& okText)
{
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(S(50), S(10), S(50), S(30));
    root->setSpacing(S(10));
    m_tabs = new FVTinyTabWidget(nullptr, false);
    m_tabs->setTabPosition(2);
    m_tabs->setTabSpace(S(18));
    root->addWidget(m_tabs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(S(10));
    buttons->addStretch();
    m_ok = new QPushButton(okText);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_ok);
    root->addLayout(buttons);
    setCentralWidget(central);
}

// `icon` is a resource name, looked up in the theme that is current at the time of this call.
void FVDocPropDialogBase::addPage(FVScrollCentralArea* page, const char* icon, const QString& title)
{
    m_tabs->addTab(page, QPixmap(themeResource(icon)), title);
}

// Each call makes a new set of widgets and points the members at it, so fillInfo writes to the
// latest set. The widgets have no parent until a layout takes them over.
QList<QPair<QString, QWidget*>> FVDocPropDialogBase::infoRows()
{
    m_fileName = new QLabel;
    m_path = new QLabel;
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("docTitle"));
    m_subject = new QLineEdit;
    m_author = new QLineEdit;
    m_docType = new QLabel;
    m_keywords = new QLineEdit;
    m_keywords->setPlaceholderText(tr("请输入"));
    m_creator = new QLabel;
    m_creator->setObjectName(QStringLiteral("docCreator"));
    m_version = new QLabel;
    m_version->setObjectName(QStringLiteral("docVersion"));
    m_created = new QLabel;
    m_modified = new QLabel;
    m_modified->setObjectName(QStringLiteral("docModified"));
    return {{tr("文件名称"), m_fileName}, {tr("文档路径"), m_path},    {tr("文档标题"), m_title},
            {tr("文档主题"), m_subject},  {tr("文档作者"), m_author},  {tr("文档类型"), m_docType},
            {tr("关键词"), m_keywords},   {tr("生成器"), m_creator},   {tr("版本"), m_version},
            {tr("创建时间"), m_created},  {tr("修改时间"), m_modified}};
}

// `spacing` is the unscaled gap between two rows; it is scaled here, so callers must not scale it
// first. The widgets in `rows` end up owned by the returned content.
QWidget* FVDocPropDialogBase::captionedColumns(const QList<QPair<QString, QWidget*>>& rows, int spacing)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setSpacing(S(10));
    row->setContentsMargins(S(25), 0, 0, 0);
    auto* captions = new QVBoxLayout;
    auto* values = new QVBoxLayout;
    captions->setSpacing(S(spacing));
    values->setSpacing(S(spacing));
    for (const auto& r : rows) {
        auto* caption = new FVInfoLabel(r.first, nullptr);
        // Both columns keep one height per row, so each value sits level with its caption.
        const int h = qMax(caption->sizeHint().height(), r.second->sizeHint().height());
        caption->setFixedHeight(h);
        r.second->setFixedHeight(h);
        captions->addWidget(caption);
        values->addWidget(r.second);
    }
    // Both columns need the stretch at the end: with it in only one of them, spare height would
    // spread the other's rows and captions would drift away from their values.
    captions->addStretch();
    values->addStretch();
    row->addLayout(captions);
    row->addLayout(values, 1);
    return content;
}

FVScrollCentralArea* FVDocPropDialogBase::createFontPage()
{
    auto* page = new FVScrollCentralArea(nullptr);
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(S(25), 0, 0, 0);
    // The dialog is only the first parent; adding the list to the box below moves it under the
    // page's content.
    m_fontList = new FVListView(this);
    m_fontList->setIconBgcVisible(false);
    m_fontList->setLineColor(QColor(32, 53, 74, 255));
    m_fontList->setBackColor(QColor(255, 255, 255, 0), QColor(200, 200, 200, 255), QColor(200, 200, 200, 150));
    m_fontList->setTextColor(QColor(10, 10, 10, 255), QColor(254, 255, 239, 255), QColor(10, 10, 10, 255));
    m_fontList->setInfoVisible(false);
    m_fontList->setLineVisible(false);
    box->addWidget(m_fontList);
    page->setWidget(content);
    return page;
}

// Takes a fresh copy of the document's properties; edits made in the line edits are overwritten by
// a second call.
void FVDocPropDialogBase::fillInfo()
{
    if (!m_doc)
        return;
    const QString path = FVDocPropText::displayPath(m_doc->fileName());
    // The last part of a URL need not be the file's name, so a document opened from one supplies
    // its own.
    const QString name = m_doc->isUrl() ? m_doc->cloudFileName() : QFileInfo(path).fileName();
    m_fileName->setText(name);
    // 61 is a limit in bytes of the local encoding, not in characters.
    m_path->setText(GetFitWidthPath(path, name, 61));
    auto prop = [this](const char* key) { return m_doc->getDocProperty(QLatin1String(key), -1, true); };
    m_title->setText(prop("Title").toString());
    m_subject->setText(prop("Subject").toString());
    m_author->setText(prop("Author").toString());
    m_docType->setText(FVDocPropText::usageText(prop("DocUsage").toString()));
    m_keywords->setText(prop("Keywords").toString());
    m_creator->setText(prop("Creator").toString());
    const QString version = prop("FormatVersion").toString();
    // CreateVersion stands in only when FormatVersion is empty.
    m_version->setText(version.isEmpty() ? prop("CreateVersion").toString() : version);
    m_created->setText(FVDocPropText::localTime(prop("CreationDate").toString()));
    m_modified->setText(FVDocPropText::localTime(prop("ModDate").toString()));
    m_fontList->readDataString(FVDocPropText::fontListXml(m_doc->getFontInfo()));
}
