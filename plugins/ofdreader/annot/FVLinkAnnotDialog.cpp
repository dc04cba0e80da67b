/*
 * Turns a choice among five link actions into a kind, a text and a resource string. Kinds 0 and 1
 * use the line edit, kinds 2 to 4 the list, which fillResources() rebuilds whenever the kind
 * changes. The confirm button accepts without looking at the input; whether the link has a target
 * is told by the return value of getLinkAnnot(), which reads the widgets as they stand.
 */
#include "FVLinkAnnotDialog.h"

#include "FVDocAttachedManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The item data of a list row that names no resource.
const int kNoResource = -1;
}

FVLinkAnnotDialog::FVLinkAnnotDialog(FVMainWindow* mainWindow) : FVDialog(mainWindow), m_mainWindow(mainWindow)
{
    setWindowTitle(tr("链接"));
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    m_kind = new QComboBox(page);
    m_kind->setObjectName(QStringLiteral("linkKind"));
    // The order matters: the index is handed out as the kind and compared by number in the methods
    // below.
    m_kind->addItems({tr("跳转到页面"), tr("打开网址"), tr("播放音频"), tr("播放视频"), tr("打开附件")});
    m_text = new QLineEdit(page);
    m_text->setObjectName(QStringLiteral("linkText"));
    m_resources = new QListWidget(page);
    m_resources->setObjectName(QStringLiteral("linkResources"));
    form->addRow(tr("动作："), m_kind);
    form->addRow(tr("页码/网址："), m_text);
    form->addRow(tr("资源："), m_resources);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(tr("确认"), page);
    ok->setObjectName(QStringLiteral("dlgOK"));
    auto* cancel = new QPushButton(tr("取消"), page);
    cancel->setObjectName(QStringLiteral("dlgCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    setCentralWidget(page);
    resize(FVUtil_scalePixel(420), FVUtil_scalePixel(360));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVLinkAnnotDialog::fillResources);
    // The combo box selected index 0 while its items were added, before the connection existed, so
    // the first fill has to be called directly.
    fillResources();
}

// Audio and video resources are not kept by this document model: those lists are always empty.
void FVLinkAnnotDialog::fillResources()
{
    const int kind = m_kind->currentIndex();
    m_resources->clear();
    m_text->setEnabled(kind <= 1);
    m_resources->setEnabled(kind >= 2);
    if (kind <= 1)
        return;
    auto* window = m_mainWindow ? qobject_cast<FVFixedChildFrame*>(m_mainWindow->activeMdiChild()) : nullptr;
    FVDocument* doc = window ? window->getDoc() : nullptr;
    if (kind == 4 && doc) {
        if (FVDocAttachedManager* am = doc->getAttachedManager())
            for (int i = 0; i < am->attachmentCount(); ++i) {
                auto* item = new QListWidgetItem(am->attachmentInfo(i).fileName, m_resources);
                item->setData(Qt::UserRole, i);
            }
    }
    if (m_resources->count() == 0) {
        static const char* const empty[] = {"文档内没有音频文件", "文档内没有视频文件", "文档内没有附件"};
        // Kinds 2 to 4 pick entries 0 to 2, so a further kind needs its own text here. The row
        // carries kNoResource, by which getLinkAnnot() tells it from a real attachment.
        auto* item = new QListWidgetItem(tr(empty[kind - 2]), m_resources);
        item->setData(Qt::UserRole, kNoResource);
    }
    m_resources->setCurrentRow(0);
}

bool FVLinkAnnotDialog::getLinkAnnot(int& kind, QString& text, QString& resource)
{
    // Kind and text are filled in even when the answer is false.
    kind = m_kind->currentIndex();
    text = m_text->text().trimmed();
    resource.clear();
    if (kind <= 1)
        return !text.isEmpty();
    QListWidgetItem* item = m_resources->currentItem();
    // A missing item must give -1 explicitly, since 0 is the index of the first attachment.
    const int id = item ? item->data(Qt::UserRole).toInt() : kNoResource;
    if (id == kNoResource)
        return false;
    resource = QString::number(id);
    return true;
}
