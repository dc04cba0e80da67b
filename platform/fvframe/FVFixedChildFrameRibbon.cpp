// The ribbon refresh both document windows share: which parts a reason runs, the rows of the
// full refresh that are alike, and keeping buttons without a command off the ribbon.
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"

#include <QAbstractButton>
#include <QSet>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kEnabled = QStringLiteral("enabled");
}

bool FVFixedChildFrame::refreshRibbonParts(int flags)
{
    FVDocument* doc = m_document;
    if (!doc)
        return false;
    if (!QUrl::fromUserInput(doc->fileName()).isLocalFile() && !doc->isDownloadCloudFileFinished())
        return false;
    if (flags & 0x04)
        updateZoom();
    if (flags & 0x08)
        updatePageBtn();
    if (flags & 0x10)
        updateReadModeBtn();
    if (flags & 0x02)
        updateSaveBtn();
    if (flags & 0x01)
        updateMouseBtn();
    if (flags & 0x20)
        updatePermsBtn();
    return true;
}

void FVFixedChildFrame::refreshPagesToolsAndNavi(bool panelOpen)
{
    const int pageCount = m_document ? m_document->getPageCount() : 0;
    updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"), tr("共%1页").arg(pageCount),
                      QString());
    setPageFieldRange(pageCount);
    const QVariantMap toolEnabled = setting(QStringLiteral("ToolEnabled")).toMap();
    for (auto it = toolEnabled.constBegin(); it != toolEnabled.constEnd(); ++it)
        updateControlProp(it.key(), QStringLiteral("enabled_enableTool"), it.value().toInt() == 1, kEnabled);
    const QString navi = QStringLiteral("ribbon_button_dhck");
    updateControlProp(navi, QStringLiteral("checkable"), true, QString());
    updateControlProp(navi, QStringLiteral("checked"), panelOpen, QString());
    updateControlProp(navi, QStringLiteral("enabled_if"), setting(QStringLiteral("NavigatorVisible")).toBool(),
                      kEnabled);
}

void FVFixedChildFrame::hideFileAssocEntry()
{
    if (!m_ribbonBar)
        return;
    if (QWidget* menu = m_ribbonBar->getSystemMenu()) {
        if (auto* entry = menu->findChild<QWidget*>(QStringLiteral("ribbon_start_popup_help_fileAssico")))
            entry->setVisible(false);
    }
}

void FVFixedChildFrame::hideRibbonButtons(const QStringList& ids)
{
    if (!m_ribbonBar)
        return;
    m_ribbonBar->hideButtons(ids);
    if (FVRibbonSystemMenu* menu = m_ribbonBar->systemMenu()) {
        QSet<QString> entries(ids.begin(), ids.end()); // the first entry of each id, as findChild finds it
        for (QToolButton* entry : menu->findChildren<QToolButton*>())
            if (entries.remove(entry->objectName()))
                entry->setVisible(false);
    }
}
