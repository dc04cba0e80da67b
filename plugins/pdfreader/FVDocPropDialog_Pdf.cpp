/*
 * Shows a PDF document's information, permissions and fonts on three pages. The constructor first
 * builds the pages and then fills them from the document; the fields are disabled, so nothing
 * typed here flows back. OK saves changes the document already had.
 */
#include "FVDocPropDialog_Pdf.h"
#include "FVDocument.h"
#include "FVDocument_Pdf.h"
#include "FVFixedChildFrame.h"
#include "FVScrollCentralArea.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {
int S(int n) { return FVUtil_scalePixel(n); }

// The security rows: caption and permission key.
const struct {
    // Row order matters: initDlgData() pairs combo box i with entry i. The key cannot serve for
    // that, as "PermsExport" and "PermsSignature" each stand in two rows.
    const char* caption;
    const char* key;
} kPerms[] = {{"打印操作", "PermsPrint"},    {"修改文档", "PermsEdit"},      {"内容复制", "PermsExport"},
              {"批注操作", "PermsAnnot"},    {"表单操作", "PermsSignature"}, {"页面提取", "PermsExport"},
              {"文档组合", "PermsAssemble"}, {"签章操作", "PermsSignature"}};
} // namespace

FVDocPropDialog_Pdf::FVDocPropDialog_Pdf(FVFixedChildFrame* window) : FVDocPropDialogBase(window)
{
    // Must come before initDlgData(), which fills the combo boxes made here.
    createWindow();
    setFixedSize(S(830), S(560));
    setTitleFontSize(S(22));
    initDlgData();
    connect(m_ok, &QPushButton::clicked, this, &FVDocPropDialog_Pdf::slotOkClicked);
}

void FVDocPropDialog_Pdf::createWindow()
{
    createFrame(tr("确定"));
    auto* info = new FVScrollCentralArea(nullptr);
    auto* safe = new FVScrollCentralArea(nullptr);
    // The pages only show.
    QWidget* infoContent = captionedColumns(infoRows(), 2);
    infoContent->setEnabled(false);
    info->setWidget(infoContent);
    createDocSafe(safe);
    addPage(info, "dialog/docprop/docprop.svg", tr("文档信息"));
    addPage(safe, "dialog/docprop/safe.svg", tr("安全"));
    addPage(createFontPage(), "dialog/docprop/font.svg", tr("字体"));
    if (m_doc) {
        const bool editable = m_doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool();
        // Enabling the page does not unlock its fields: Qt keeps a widget disabled that was
        // disabled by its own call.
        info->setEnabled(editable);
        safe->setEnabled(editable);
    }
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
    QWidget* content = captionedColumns(rows, 5);
    content->setEnabled(false);
    page->setWidget(content);
}

void FVDocPropDialog_Pdf::initDlgData()
{
    // Also covers a null document; the combo boxes then stay on their first item, "不允许".
    if (!qobject_cast<FVDocument_Pdf*>(m_doc))
        return;
    fillInfo();
    for (int i = 0; i < m_perms.size(); ++i)
        m_perms[i]->setCurrentIndex(m_doc->getDocProperty(QLatin1String(kPerms[i].key), -1, true).toBool() ? 1 : 0);
}

void FVDocPropDialog_Pdf::slotOkClicked()
{
    // sender() is null on a direct call, so the slot acts on a click of the OK button only.
    if (qobject_cast<QPushButton*>(sender()) != m_ok)
        return;
    // Only a changed document is written: an unchanged file keeps its bytes and its time.
    if (m_window && m_doc && m_doc->isDocModifyed() && !m_window->save())
        return;
    // Reached when there was nothing to save or the save succeeded; a failed save keeps the dialog
    // open.
    accept();
}
