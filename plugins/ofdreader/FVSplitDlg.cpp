/*
 * Cuts each listed file into consecutive parts of a chosen page count and writes them as separate
 * files. The base class supplies the filter, the options area and the output folder, while runOn
 * handles one file and reports failure through its result and the optional error text.
 */
#include "FVSplitDlg.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

FVSplitDlg::FVSplitDlg(FVMainWindow* mainWindow, int format) : FVBatchFileDlg(mainWindow, tr("文档拆分"))
{
    setFileFilter(format == 0   ? tr("版式文档(*.ofd)")
                  : format == 4 ? tr("PDF文档(*.pdf)")
                                : tr("图片(*.png *.jpg *.jpeg)"));
    m_pages = new QSpinBox(this);
    m_pages->setObjectName(QStringLiteral("pagesPerPart"));
    m_pages->setRange(1, 9999);
    m_pages->setValue(1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("每份页数"), this));
    row->addWidget(m_pages, 1);
    optionsLayout()->addLayout(row);
    auto* window = mainWindow ? qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()) : nullptr;
    FVDocument* doc = window ? window->getDoc() : nullptr;
    if (doc)
        listActiveDocument(doc->getDocType());
}

void FVSplitDlg::setPagesPerPart(int pages)
{
    m_pages->setValue(pages);
}

// Parts are named after the file with their first and last page.
bool FVSplitDlg::runOn(const QString& file, QString* error)
{
    const int count = FVDocManager::getDocPageNum(file);
    if (count <= 0) {
        if (error)
            *error = tr("无法打开文件");
        return false;
    }
    const QFileInfo fi(file);
    const int step = m_pages->value();
    // Pages count from 1 and the last part may be short: 10 pages in steps of 4 give 1-4, 5-8 and
    // 9-10. The spin box minimum of 1 keeps the loop moving.
    for (int first = 1; first <= count; first += step) {
        const int last = qMin(count, first + step - 1);
        const QString range = QStringLiteral("%1-%2").arg(first).arg(last);
        // completeBaseName keeps inner dots: pages 1-4 of "a.b.PDF" go to "a.b_1-4.pdf".
        const QString target = QDir(outputFolder()).filePath(
            QStringLiteral("%1_%2.%3").arg(fi.completeBaseName(), range, fi.suffix().toLower()));
        // Any result but 1 ends the file at once; parts already written stay in the folder.
        if (FVDocManager::documentSplit(file, target, fi.suffix().toLower(), range) != 1) {
            if (error)
                *error = tr("拆分第%1页失败").arg(range);
            return false;
        }
    }
    return true;
}
