#include "FVDocPropDialog_Pdf.h"
#include "FVDocPropText.h"
#include "FVDocument.h"
#include "FVDocument_Pdf.h"
#include "FVFixedChildFrame.h"
#include "FVInfoLabel.h"
#include "FVListView.h"
#include "FVScrollCentralArea.h"
#include "FVThemeManager.h"
#include "FVTinyTabWidget.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
int S(int n) { return FVUtil_scalePixel(n); }

QString themeResource(const char* name) { return FVThemeManager::instance()->theme()->resource(QLatin1String(name)); }

// The security rows: caption and permission key.
const struct {
    const char* caption;
    const char* key;
} kPerms[] = {{"打印操作", "PermsPrint"},    {"修改文档", "PermsEdit"},      {"内容复制", "PermsExport"},
              {"批注操作", "PermsAnnot"},    {"表单操作", "PermsSignature"}, {"页面提取", "PermsExport"},
              {"文档组合", "PermsAssemble"}, {"签章操作", "PermsSignature"}};

// Captions beside values, one row each, on a disabled page: the dialog only shows.
QWidget* captionedColumns(const QList<QPair<QString, QWidget*>>& rows, int spacing)
{
    auto* content = new QWidget;
    content->setEnabled(false);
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
    captions->addStretch();
    values->addStretch();
    row->addLayout(captions);
    row->addLayout(values, 1);
    return content;
}
} // namespace

FVDocPropDialog_Pdf::FVDocPropDialog_Pdf(FVFixedChildFrame* window)
    : FVDialog(window, Qt::WindowFlags()), m_window(window)
{
    m_doc = window ? window->getDoc() : nullptr;
    FVTool::setModelSkin(this, themeResource("dialog/dialog.qss"));
    createWindow();
    setFixedSize(S(830), S(560));
    setWindowTitle(tr("文档属性"));
    setTitleFontSize(S(22));
    initDlgData();
    connect(m_ok, &QPushButton::clicked, this, &FVDocPropDialog_Pdf::slotOkClicked);
}

QString FVDocPropDialog_Pdf::GetFitWidthPath(const QString& path, const QString& fileName, int maxLen)
{
    return FVDocPropText::fitWidthPath(path, fileName, maxLen);
}

void FVDocPropDialog_Pdf::createWindow()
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
    m_ok = new QPushButton(tr("确定"));
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_ok);
    root->addLayout(buttons);

    auto* info = new FVScrollCentralArea(nullptr);
    auto* safe = new FVScrollCentralArea(nullptr);
    auto* font = new FVScrollCentralArea(nullptr);
    createDocInfo(info);
    createDocSafe(safe);
    createDocFont(font);
    m_tabs->addTab(info, QPixmap(themeResource("dialog/docprop/docprop.svg")), tr("文档信息"));
    m_tabs->addTab(safe, QPixmap(themeResource("dialog/docprop/safe.svg")), tr("安全"));
    m_tabs->addTab(font, QPixmap(themeResource("dialog/docprop/font.svg")), tr("字体"));
    if (m_doc) {
        const bool editable = m_doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool();
        info->setEnabled(editable);
        safe->setEnabled(editable);
    }
    setCentralWidget(central);
}

void FVDocPropDialog_Pdf::createDocInfo(FVScrollCentralArea* page)
{
    m_fileName = new QLabel;
    m_path = new QLabel;
    m_title = new QLineEdit;
    m_subject = new QLineEdit;
    m_author = new QLineEdit;
    m_docType = new QLabel;
    m_keywords = new QLineEdit;
    m_keywords->setPlaceholderText(tr("请输入"));
    m_creator = new QLabel;
    m_version = new QLabel;
    m_created = new QLabel;
    m_modified = new QLabel;
    page->setWidget(captionedColumns({{tr("文件名称"), m_fileName},
                                      {tr("文档路径"), m_path},
                                      {tr("文档标题"), m_title},
                                      {tr("文档主题"), m_subject},
                                      {tr("文档作者"), m_author},
                                      {tr("文档类型"), m_docType},
                                      {tr("关键词"), m_keywords},
                                      {tr("生成器"), m_creator},
                                      {tr("版本"), m_version},
                                      {tr("创建时间"), m_created},
                                      {tr("修改时间"), m_modified}},
                                     2));
}

void FVDocPropDialog_Pdf::createDocSafe(FVScrollCentralArea* page)
{
    QList<QPair<QString, QWidget*>> rows;
    for (const auto& p : kPerms) {
        auto* box = new QComboBox;
        box->setItemDelegate(new QStyledItemDelegate(box));
        box->addItems({tr("不允许"), tr("允许")});
        box->setObjectName(QLatin1String(p.key));
        m_perms << box;
        rows.append({tr(p.caption), box});
    }
    page->setWidget(captionedColumns(rows, 5));
}

void FVDocPropDialog_Pdf::createDocFont(FVScrollCentralArea* page)
{
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(S(25), 0, 0, 0);
    m_fontList = new FVListView(this);
    m_fontList->setIconBgcVisible(false);
    m_fontList->setLineColor(QColor(32, 53, 74, 255));
    m_fontList->setBackColor(QColor(255, 255, 255, 0), QColor(200, 200, 200, 255), QColor(200, 200, 200, 150));
    m_fontList->setTextColor(QColor(10, 10, 10, 255), QColor(254, 255, 239, 255), QColor(10, 10, 10, 255));
    m_fontList->setInfoVisible(false);
    m_fontList->setLineVisible(false);
    box->addWidget(m_fontList);
    page->setWidget(content);
}

void FVDocPropDialog_Pdf::initDlgData()
{
    if (!qobject_cast<FVDocument_Pdf*>(m_doc))
        return;
    const QString path = FVDocPropText::displayPath(m_doc->fileName());
    const QString name = m_doc->isUrl() ? m_doc->cloudFileName() : QFileInfo(path).fileName();
    m_fileName->setText(name);
    m_path->setText(GetFitWidthPath(path, name, 61));
    auto prop = [this](const char* key) { return m_doc->getDocProperty(QLatin1String(key), -1, true); };
    m_title->setText(prop("Title").toString());
    m_subject->setText(prop("Subject").toString());
    m_author->setText(prop("Author").toString());
    m_docType->setText(FVDocPropText::usageText(prop("DocUsage").toString()));
    m_keywords->setText(prop("Keywords").toString());
    m_creator->setText(prop("Creator").toString());
    const QString version = prop("FormatVersion").toString();
    m_version->setText(version.isEmpty() ? prop("CreateVersion").toString() : version);
    m_created->setText(FVDocPropText::localTime(prop("CreationDate").toString()));
    m_modified->setText(FVDocPropText::localTime(prop("ModDate").toString()));
    for (int i = 0; i < m_perms.size(); ++i)
        m_perms[i]->setCurrentIndex(prop(kPerms[i].key).toBool() ? 1 : 0);
    m_fontList->readDataString(FVDocPropText::fontListXml(m_doc->getFontInfo()));
}

void FVDocPropDialog_Pdf::slotOkClicked()
{
    if (qobject_cast<QPushButton*>(sender()) != m_ok)
        return;
    // Only a changed document is written: an unchanged file keeps its bytes and its time.
    if (m_window && m_doc && m_doc->isDocModifyed() && !m_window->save())
        return;
    accept();
}
